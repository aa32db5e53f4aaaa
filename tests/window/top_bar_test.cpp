// The main window's frame and its top bar, built for real in a temporary directory.
#include "support/window_fixture.hpp"

using testing_support::WindowTest;

namespace {

const std::string top = window::kFrameTop;

// `grid info` answers with a list of option and value pairs, which `dict get` reads as a
// dictionary.
std::string grid_value(const std::string& widget, const char* option) {
    return tk::call({"dict", "get", tk::call({"grid", "info", widget}), option});
}

// The value the widget class starts with, before any option database or explicit option.
std::string class_default(const std::string& widget, const char* option) {
    // Asked about one option, `configure` answers with five items: option, database name, database
    // class, default and current value. Index 3 is the default; index 4 would be the value in use.
    return tk::call({"lindex", tk::call({widget, "configure", option}), 3});
}

// A width of 999 gives 499 - 520 = -21, whereas halving the difference, (999 - 1040) / 2, would
// give -20 in C++. In the same way 1041 gives 520 - 520 = 0. In "+-21" the plus still measures
// from the left edge and the window starts 21 pixels outside it; "-21" would measure from the
// right.
TEST(MainWindowGeometry, HalvesRoundDownBeforeTheSubtraction) {
    struct Case {
        int width, height;
        const char* geometry;
    };
    const Case cases[] = {
        {999, 700, "1040x650+-21+25"},
        {1280, 1024, "1040x650+120+187"},
        {1024, 600, "1040x650+-8+-25"},
        {1041, 651, "1040x650+0+0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(window::main_window_geometry(c.width, c.height), c.geometry) << c.width << "x" << c.height;
}

TEST_F(WindowTest, MainWindowHasItsTitleFixedSizePlaceAndBackground) {
    build("de");
    EXPECT_EQ(tcl({"wm", "title", "."}),
              "Velqorin - Verschlüsselung von Nachrichten, Passwörtern, Daten, Wallet-Schlüsseln");
    int sw = std::stoi(tcl({"winfo", "screenwidth", "."}));
    int sh = std::stoi(tcl({"winfo", "screenheight", "."}));
    // The expected place is worked out from the real screen, so the test holds at any resolution.
    // The size is fixed and is checked on its own below.
    EXPECT_EQ(tcl({"wm", "geometry", "."}), window::main_window_geometry(sw, sh));
    EXPECT_EQ(tcl({"winfo", "width", "."}), "1040");
    EXPECT_EQ(tcl({"winfo", "height", "."}), "650");
    EXPECT_EQ(tcl({"wm", "resizable", "."}), "0 0");
    EXPECT_EQ(tcl({".", "cget", "-background"}), "#222");

    EXPECT_EQ(grid_value(top, "-row"), "0");
    EXPECT_EQ(grid_value(top, "-column"), "0");
    EXPECT_EQ(grid_value(top, "-columnspan"), "16");
    EXPECT_EQ(grid_value(top, "-sticky"), "ew");
    EXPECT_EQ(tcl({top, "cget", "-width"}), "1040");
    EXPECT_EQ(tcl({top, "cget", "-height"}), "20");
}

TEST_F(WindowTest, TopBarWidgetsSitInTheirColumns) {
    build("pl");
    struct Cell {
        const char* name;
        int column, columnspan, padx;
        std::string text;
    };
    // clang-format off
    const Cell cells[] = {
        {"label_lang", 6, 1, 0, "Język: "},
        {"flag_button_current", 7, 1, 1, ""},
        {"settings_button", 8, 1, 0, " Zmień "},
        {"label_1", 9, 1, 0, std::string(10, ' ')},
        {"label_2", 10, 1, 0, std::string(9, ' ')},
        {"label_3", 11, 1, 0, std::string(8, ' ')},
        {"label_4", 12, 1, 0, std::string(9, ' ')},
        {"label_5", 13, 1, 0, std::string(9, ' ')},
        {"label_6", 16, 5, 0, std::string(90, ' ')},
    };
    // clang-format on
    std::string expected_slaves;
    // The cells must stand in the order in which the window grids them, because the list of slaves
    // built here is compared as a whole. Columns 14 and 15 stay free, and label_6 spans 16 to 20.
    for (const Cell& cell : cells) {
        SCOPED_TRACE(cell.name);
        std::string w = top + "." + cell.name;
        EXPECT_EQ(grid_value(w, "-row"), "0");
        EXPECT_EQ(grid_value(w, "-column"), std::to_string(cell.column));
        EXPECT_EQ(grid_value(w, "-columnspan"), std::to_string(cell.columnspan));
        EXPECT_EQ(grid_value(w, "-padx"), std::to_string(cell.padx));
        EXPECT_EQ(grid_value(w, "-pady"), "0");
        EXPECT_EQ(tcl({w, "cget", "-text"}), cell.text);
        // Tk lists grid slaves with the latest first, so each name is put in front. After two
        // cells the string holds flag_button_current and then label_lang.
        expected_slaves = w + (expected_slaves.empty() ? "" : " ") + expected_slaves;
    }
    // Nothing else in the bar: no flag buttons until Change is pressed.
    EXPECT_EQ(tcl({"grid", "slaves", top}), expected_slaves);

    const std::string current = top + ".flag_button_current";
    EXPECT_EQ(tcl({current, "cget", "-image"}), "img_pl_tk");
    // An empty command is what makes the current flag a button that does nothing when pressed.
    EXPECT_EQ(tcl({current, "cget", "-command"}), "");
    const std::string change = top + ".settings_button";
    EXPECT_EQ(tcl({change, "cget", "-command"}), "settings_click");
    EXPECT_EQ(tcl({change, "cget", "-cursor"}), "hand2");
    EXPECT_EQ(tcl({change, "cget", "-relief"}), "flat");
    EXPECT_EQ(tcl({change, "cget", "-borderwidth"}), "0");
    EXPECT_EQ(tcl({change, "cget", "-font"}), "Arial 10");
    EXPECT_EQ(tcl({top + ".label_6", "cget", "-font"}), "Arial 10");
}

TEST_F(WindowTest, TopBarLabelTextsFollowTheStartLanguage) {
    build("de");
    EXPECT_EQ(tcl({top + ".label_lang", "cget", "-text"}), "Sprache: ");
    EXPECT_EQ(tcl({top + ".settings_button", "cget", "-text"}), " Ändern ");
    EXPECT_EQ(tcl({top + ".flag_button_current", "cget", "-image"}), "img_de_tk");
}

// Tk looks into the option database only while it creates a widget. The top bar therefore keeps
// the class defaults because it is made before the database is filled, and the probes created
// below take the dark look. Filling it earlier would recolour the bar.
TEST_F(WindowTest, TopBarKeepsTheToolkitColoursWhileLaterWidgetsTakeTheDarkLook) {
    build("en");
    // Made before the option database was filled.
    for (const char* name : {"label_lang", "flag_button_current", "settings_button", "label_1", "label_6"}) {
        std::string w = top + "." + name;
        for (const char* option : {"-foreground", "-background"})
            EXPECT_EQ(tcl({w, "cget", option}), class_default(w, option)) << name << " " << option;
    }
    // Only label_lang can be compared here, as settings_button and label_6 are given Arial 10
    // explicitly.
    EXPECT_EQ(tcl({top + ".label_lang", "cget", "-font"}), class_default(top + ".label_lang", "-font"));

    struct Probe {
        const char* kind;
        const char *foreground, *background;
    };
    const Probe probes[] = {
        {"label", "#339999", "#222"},
        {"button", "#fff", "#333"},
        {"entry", "#fff", "#333"},
        {"text", "#fff", "#333"},
    };
    for (const Probe& p : probes) {
        // The probes are created after build and get no options of their own, so what cget returns
        // comes from the option database.
        std::string w = std::string(".probe_") + p.kind;
        tcl({p.kind, w});
        EXPECT_EQ(tcl({w, "cget", "-foreground"}), p.foreground) << p.kind;
        EXPECT_EQ(tcl({w, "cget", "-background"}), p.background) << p.kind;
        EXPECT_EQ(tcl({w, "cget", "-font"}), "Arial 11") << p.kind;
    }
    // Classes the colour patterns do not name keep their own defaults.
    tcl({"radiobutton", ".probe_radio"});
    // Compared with the class's own default instead of a fixed colour, since that default depends
    // on the platform.
    EXPECT_EQ(tcl({".probe_radio", "cget", "-background"}), class_default(".probe_radio", "-background"));
    tcl({"frame", ".probe_frame"});
    EXPECT_EQ(tcl({".probe_frame", "cget", "-background"}), class_default(".probe_frame", "-background"));
}

TEST_F(WindowTest, CurrentFlagButtonDoesNothing) {
    build("es");
    std::string before = testing_support::read(config::kSettingsFile);
    std::string slaves = tcl({"grid", "slaves", top});
    // The slaves list only gridded widgets. The children also show one that was created but not
    // placed.
    std::string children = tcl({"winfo", "children", top});
    invoke(top + ".flag_button_current");
    EXPECT_TRUE(boxes->calls.empty());
    EXPECT_FALSE(window::state.quit);
    EXPECT_EQ(testing_support::read(config::kSettingsFile), before);
    EXPECT_EQ(tcl({"grid", "slaves", top}), slaves);
    EXPECT_EQ(tcl({"winfo", "children", top}), children);
}

TEST_F(WindowTest, FlagPhotosAreTwentyByFifteen) {
    build("cn");  // 120 x 90 pictures in img/
    // Goes through every flag, not just the current one, as the flag buttons need all the photos.
    // From 120 x 90 to 20 x 15 is a sixth in both directions, so the proportions stay.
    for (const auto& flag : window::kFlags) {
        std::string image = std::string("img_") + flag.code + "_tk";
        EXPECT_EQ(tcl({"image", "width", image}), "20") << flag.code;
        EXPECT_EQ(tcl({"image", "height", image}), "15") << flag.code;
    }
}

}  // namespace
