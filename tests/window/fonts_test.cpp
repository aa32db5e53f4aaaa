// Every character the windows can show has a glyph in the font Tk draws it with: Tk picks,
// for each character, the first face of its fontconfig fallback list that has it, and
// falls back to the first face (boxes) when none has. Which face Tk took is asked of Tk;
// whether that face has the character, of fontconfig.
#include <fontconfig/fontconfig.h>

#include <map>
#include <set>
#include <utility>

#include "settings/translations.hpp"
#include "support/window_fixture.hpp"

using testing_support::TempDir;
using testing_support::WindowTest;

namespace {

std::vector<char32_t> code_points(const std::string& utf8) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(c);
        i += 1 + extra;
    }
    return out;
}

std::string utf8_of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Whether an installed face of `family` has a glyph for `c`.
bool family_has(const std::string& family, char32_t c) {
    static std::map<std::pair<std::string, char32_t>, bool> known;
    auto [it, fresh] = known.try_emplace({family, c}, false);
    if (!fresh) return it->second;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_CHARSET, nullptr);
    FcFontSet* faces = FcFontList(nullptr, pattern, objects);
    for (int i = 0; faces != nullptr && i < faces->nfont && !it->second; ++i) {
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(faces->fonts[i], FC_CHARSET, 0, &charset) == FcResultMatch)
            it->second = FcCharSetHasChar(charset, c);
    }
    if (faces != nullptr) FcFontSetDestroy(faces);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return it->second;
}

// Adds to `missing` each character of `text` that lacks a glyph in the face Tk draws it
// with in `font`, named with that face's family.
void find_missing(const std::string& font, const std::string& text, std::set<std::string>& missing) {
    static std::map<std::pair<std::string, char32_t>, std::string> face_of;
    for (char32_t c : code_points(text)) {
        if (c < 0x20) continue;  // line breaks are not drawn
        auto [it, fresh] = face_of.try_emplace({font, c});
        if (fresh) it->second = tk::call({"font", "actual", font, "-displayof", ".", "-family", "--", utf8_of(c)});
        if (!family_has(it->second, c)) missing.insert("'" + utf8_of(c) + "' (" + it->second + ")");
    }
}

// The first few of them, and how many there are.
std::string listed(const std::set<std::string>& missing) {
    std::string out;
    int shown = 0;
    for (const auto& m : missing)
        if (shown++ < 6) out += " " + m;
    if (missing.size() > 6) out += " and " + std::to_string(missing.size() - 6) + " more";
    return out;
}

// Every font the windows and their boxes use: the fonts set on widgets and in the option
// databases, and Tk's own of the message boxes and file dialogs.
const char* const kFonts[] = {"Arial 9", "Arial 10", "Arial 11", "Arial 12", "TkDefaultFont", "TkCaptionFont"};

TEST(Fonts, EveryTextOfTheTranslationTableHasItsGlyphs) {
    tk::Interp interp;
    for (const auto& language : translations::table()) {
        for (const char* font : kFonts) {
            std::set<std::string> missing;
            for (const auto& [key, text] : language.texts) find_missing(font, text, missing);
            EXPECT_EQ(listed(missing), "") << "language " << language.code << ", font " << font;
        }
    }
}

// The texts on the widgets, in the fonts the widgets have: fixed texts such as the
// arrows around Download and the level names included.
void find_missing_on_widgets(const std::string& widget, std::string& report) {
    std::string kind = tk::call({"winfo", "class", widget});
    std::string text;
    if (kind == "Label" || kind == "Button" || kind == "Radiobutton" || kind == "Checkbutton")
        text = tk::call({widget, "cget", "-text"});
    else if (kind == "Entry")
        text = tk::call({widget, "get"});
    else if (kind == "Text")
        text = tk::call({widget, "get", "1.0", "end"});
    if (!text.empty()) {
        std::string font = tk::call({widget, "cget", "-font"});
        std::set<std::string> missing;
        find_missing(font, text, missing);
        if (!missing.empty()) report += "\n" + widget + " in " + font + ":" + listed(missing);
    }
    std::string children = tk::call({"winfo", "children", widget});
    for (std::size_t at = 0; at < children.size();) {
        std::size_t end = children.find(' ', at);
        if (end == std::string::npos) end = children.size();
        find_missing_on_widgets(children.substr(at, end - at), report);
        at = end + 1;
    }
}

class FontsMainWindow : public WindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FontsMainWindow, EveryWidgetTextHasItsGlyphs) {
    build(GetParam());
    std::string report;
    find_missing_on_widgets(".", report);
    EXPECT_EQ(report, "");
}

INSTANTIATE_TEST_SUITE_P(Languages, FontsMainWindow, ::testing::Values("en", "pl", "de", "es", "cn"),
                         [](const auto& info) { return std::string(info.param); });

TEST(FontsSettingsWindow, EveryWidgetTextHasItsGlyphs) {
    TempDir dir;
    dir.copy_flags();
    tk::Interp interp;
    config::build_settings_window();
    std::string report;
    find_missing_on_widgets(".", report);
    EXPECT_EQ(report, "");
}

}  // namespace
