// The names and file types the save dialogs offer for encrypted and decrypted files.
#include "workflows/names.hpp"

#include <functional>

#include "workflow_fixture.hpp"

using namespace testing_support;

namespace {

const std::vector<std::string> kQ{"q1", "q2", "q3", "q4", "q5", "q6"};
const std::vector<std::string> kA{"a1", "a2", "a3", "a4", "a5", "a6"};

class Names : public WorkflowTest {
protected:
    void SetUp() override {
        build("en");
        set_questions(kQ);
        set_answers(kA);
        to_file_mode();
    }
    // The one (label, pattern) entry of a -filetypes option, read as Tk reads it: the
    // second item is a list of patterns, which must hold exactly one.
    static std::pair<std::string, std::string> only_file_type(const Call& call) {
        const std::string types = call["-filetypes"];
        EXPECT_EQ(tcl({"llength", types}), "1") << types;
        const std::string entry = tcl({"lindex", types, 0});
        EXPECT_EQ(tcl({"llength", entry}), "2") << entry;
        const std::string patterns = tcl({"lindex", entry, 1});
        EXPECT_EQ(tcl({"llength", patterns}), "1") << patterns;
        return {tcl({"lindex", entry, 0}), tcl({"lindex", patterns, 0})};
    }
    // Chooses an encrypted file (Process runs at once), types the answers and presses
    // Decrypt with the save dialog cancelled; returns the dialog's call.
    Call decrypt_dialog_for(const std::string& path) {
        choose_file(path);
        set_answers(kA);
        save_dialog->calls.clear();
        decrypt();
        EXPECT_EQ(box_texts(), std::vector<std::string>{});
        EXPECT_EQ(save_dialog->calls.size(), 1u);
        return save_dialog->calls.empty() ? Call{} : save_dialog->calls.back();
    }
};

// Encrypting offers encrypted_<stem>_<ext>.vqx; decrypting that file offers the name back.
TEST_F(Names, EncryptedNameAndBack) {
    struct Row {
        std::string base, encrypted, back;
    };
    const std::vector<Row> rows = {
        {"report.pdf", "encrypted_report_pdf.vqx", "report.pdf"},
        {"archive.tar.gz", "encrypted_archive.tar_gz.vqx", "archive.tar.gz"},
        {"Photo.JPG", "encrypted_Photo_JPG.vqx", "Photo.JPG"},
        {"my_file.txt", "encrypted_my_file_txt.vqx", "my_file.txt"},
        {"README", "encrypted_README_.vqx", "README"},
        {".profile", "encrypted_.profile_.vqx", ".profile"},
        {"notes.", "encrypted_notes_.vqx", "notes"},
        {"data.vqx", "encrypted_data_vqx.vqx", "data.vqx"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.base);
        std::filesystem::create_directory(dir->file("in"));
        write(dir->file("in/" + row.base), "some data");
        choose_file(dir->file("in/" + row.base));
        save_dialog->calls.clear();
        save_dialog->answers.push_back(dir->file(row.encrypted));
        encrypt();
        ASSERT_EQ(save_dialog->calls.size(), 1u);
        const Call& call = save_dialog->calls[0];
        EXPECT_EQ(call.options.size(), 3u);
        EXPECT_EQ(call["-initialfile"], row.encrypted);
        EXPECT_EQ(call["-defaultextension"], ".vqx");
        EXPECT_EQ(only_file_type(call), (std::pair<std::string, std::string>{"Encrypted files", "*.vqx"}));
        ASSERT_TRUE(exists(dir->file(row.encrypted)));

        EXPECT_EQ(decrypt_dialog_for(dir->file(row.encrypted))["-initialfile"], row.back);
        std::filesystem::remove_all(dir->file("in"));
    }
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
}

TEST_F(Names, DecryptedNameAndFileType) {
    write(dir->file("plain.bin"), "some data");
    encrypt_file(dir->file("plain.bin"), dir->file("made.vqx"));
    const std::string package = read(dir->file("made.vqx"));

    struct Row {
        std::string base, offered, label, pattern;
    };
    const std::vector<Row> rows = {
        {"encrypted_report_pdf.vqx", "report.pdf", "PDF files", "*pdf"},
        {"encrypted_my_notes_txt.vqx", "my_notes.txt", "TXT files", "*txt"},
        {"encrypted_archive.tar_gz.vqx", "archive.tar.gz", "GZ files", "*gz"},
        {"encrypted_photo_JPG.vqx", "photo.JPG", "JPG files", "*JPG"},
        {"encrypted_data_pdf_pdf.vqx", "data_pdf.pdf", "PDF files", "*pdf"},
        {"my_encrypted_report_pdf.vqx", "my_encrypted_report.pdf", "PDF files", "*pdf"},
        {"encrypted_pdfdoc_pdf.vqx", "pdfdoc.pdf", "PDF files", "*pdf"},
        {"encrypted_encrypted_x_txt.vqx", "encrypted_x.txt", "TXT files", "*txt"},
        {"encrypted_README_.vqx", "README", "All files", "*"},
        {"notes.vqx", "notes", "All files", "*"},
        {"encrypted_x_ąę.vqx", "x.ąę", "ĄĘ files", "*ąę"},
        {"encrypted_my report_final draft.vqx", "my report.final draft", "FINAL DRAFT files", "*final draft"},
        {"encrypted_odd_{x} [y].vqx", "odd.{x} [y]", "{X} [Y] files", "*{x} [y]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.base);
        write(dir->file(row.base), package);
        const Call call = decrypt_dialog_for(dir->file(row.base));
        EXPECT_EQ(call.options.size(), 2u);  // no default extension: a typed name is used as typed
        EXPECT_EQ(call["-initialfile"], row.offered);
        EXPECT_EQ(only_file_type(call), (std::pair<std::string, std::string>{row.label, row.pattern}));
    }
}

// A file chosen after a successful Process that leaves the box as it was does not name
// what Decrypt writes: the name, the file type and the content are the processed file's.
TEST_F(Names, DecryptedNameIsTheProcessedFilesAfterLaterChoices) {
    write(dir->file("alpha.pdf"), "alpha's content");
    encrypt_file(dir->file("alpha.pdf"), dir->file("encrypted_alpha_pdf.vqx"));
    write(dir->file("beta.pdf"), "beta's content");
    std::filesystem::create_directory(dir->file("broken"));
    write(dir->file("broken/encrypted_beta_pdf.vqx"), "not a package");
    std::filesystem::create_directory(dir->file("sealed"));
    choose_level("Zelmoq");
    set_blocking("blocking");
    encrypt_file(dir->file("beta.pdf"), dir->file("sealed/encrypted_beta_pdf.vqx"));

    struct Row {
        std::string name;
        std::function<void()> choose_later;
    };
    const std::vector<Row> rows = {
        {"broken package", [&] { choose_file(dir->file("broken/encrypted_beta_pdf.vqx")); }},
        {"good file, no Process", [&] { choose_file(dir->file("beta.pdf")); }},
        {"sealed package, dialog cancelled",
         [&] {
             answer_dialog(Reply::CancelButton);
             choose_file(dir->file("sealed/encrypted_beta_pdf.vqx"));
             stop_answering();
             ASSERT_EQ(seen.shown, 1);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        choose_file(dir->file("encrypted_alpha_pdf.vqx"));
        const std::string body = input();
        row.choose_later();
        ASSERT_EQ(input(), body);
        set_answers(kA);
        save_dialog->calls.clear();
        const std::string target = dir->file("out " + row.name);
        save_dialog->answers.push_back(target);
        decrypt();
        EXPECT_EQ(box_texts(), std::vector<std::string>{});
        ASSERT_EQ(save_dialog->calls.size(), 1u);
        EXPECT_EQ(save_dialog->calls[0]["-initialfile"], "alpha.pdf");
        EXPECT_EQ(only_file_type(save_dialog->calls[0]), (std::pair<std::string, std::string>{"PDF files", "*pdf"}));
        EXPECT_EQ(read(target), "alpha's content");
    }
}

// A name that stores no extension gets the plain entry in every language, as the other
// file types are the same in every language.
TEST_F(WorkflowTest, NoStoredExtensionIsAllFilesInEveryLanguage) {
    for (const char* language : {"pl", "cn"}) {
        SCOPED_TRACE(language);
        build(language);
        write(dir->file("plain.bin"), "some data");
        set_questions(kQ);
        set_answers(kA);
        to_file_mode();
        encrypt_file(dir->file("plain.bin"), dir->file("notes.vqx"));
        choose_file(dir->file("notes.vqx"));
        set_answers(kA);
        decrypt();
        ASSERT_EQ(save_dialog->calls.size(), 2u);
        EXPECT_EQ(save_dialog->calls[1]["-filetypes"], "{{All files} *}");
        EXPECT_EQ(box_texts(), std::vector<std::string>{});
        TearDown();
    }
}

TEST(UpperCase, FullUnicodeCaseMap) {
    struct Row {
        std::string in, out;
    };
    const std::vector<Row> rows = {
        {"pdf", "PDF"},          // ASCII
        {"mp3_x-y", "MP3_X-Y"},  // digits and signs unchanged
        {"ąę", "ĄĘ"},            // Polish
        {"straße", "STRASSE"},   // ß has no one-letter capital
        {"ωσς", "ΩΣΣ"},          // Greek, final sigma included
        {"ёж", "ЁЖ"},            // Cyrillic
        {"ﬁle", "FILE"},         // a ligature
        {"i", "I"},              // no Turkish dotted capital, whatever the machine's locale
        {"𐐨", "𐐀"},              // beyond the BMP
        {"文件", "文件"},        // no case: unchanged
        {"", ""},
    };
    for (const Row& row : rows) EXPECT_EQ(workflows::upper_case(row.in), row.out) << row.in;
}

}  // namespace
