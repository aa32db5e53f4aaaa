// Saving the output box to a text file.
#include "common/files.hpp"
#include "common/utf8.hpp"
#include "settings/config.hpp"
#include "window/velqorin.hpp"

namespace window {

void save_to_file() {
    std::string text = tk::call({kTextOutput, "get", "1.0", "end"});
    if (common::strip(text).empty()) {
        tk::show_error(config::tr("Error"), config::tr("Nothing_to_save") + "!");
        return;
    }
    std::string path = tk::call(
        {"tk_getSaveFile", "-defaultextension", ".txt", "-filetypes", tk::list({tk::list({"Text files", "*.txt"})})});
    if (path.empty()) return;
    // This platform's line separator is LF, the text box's own: the text goes as it is.
    common::write_file_replacing(path, text);
}

}  // namespace window
