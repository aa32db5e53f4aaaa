// Every handler made to fail while the window holds answers, a blocking password and a
// plaintext: the reports on standard error name the handler and the fault, never those.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "common/base64.hpp"
#include "engine/functions.hpp"
#include "workflow_fixture.hpp"

using namespace testing_support;

namespace {

const std::string kAnswer = "ANSWER-SECRET-7731";
const std::string kBlocking = "BLOCK-SECRET-5512";
const std::string kPlain = "PLAIN-SECRET-9917";

// File descriptor 2 into a file for as long as it lives, so that every writer counts:
// std::cerr, stdio and the toolkit alike.
class StandardError {
public:
    StandardError() {
        std::cerr.flush();
        std::fflush(stderr);
        char name[] = "/tmp/velqorin-stderr-XXXXXX";
        file_ = ::mkstemp(name);
        path_ = name;
        saved_ = ::dup(2);
        ::dup2(file_, 2);
    }
    ~StandardError() { restore(); }
    std::string finish() {
        restore();
        std::string text = read(path_);
        ::unlink(path_.c_str());
        return text;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::cerr.flush();
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        ::close(file_);
        saved_ = -1;
    }
    int file_ = -1, saved_ = -1;
    std::string path_;
};

// A secret and the parts of its Base64 form that do not depend on the bytes around it,
// at each of the three offsets it can have in an encoded stream.
std::vector<std::string> forms_of(const std::string& secret) {
    std::vector<std::string> forms{secret};
    for (int offset = 0; offset < 3; ++offset) {
        std::string encoded = common::base64_encode(std::string(offset, 'x') + secret);
        std::size_t from = offset == 0 ? 0 : 4;
        forms.push_back(encoded.substr(from, encoded.size() - from - 4));
    }
    return forms;
}

class SecretsOnStderr : public WorkflowTest {
protected:
    void SetUp() override {
        build("en");
        type_secrets();
    }
    void type_secrets() {
        choose_level("Zelmoq");
        set_questions(
            {"Question one?", "Question two?", "Question three?", "Question four?", "Question five?", "Question six?"});
        std::vector<std::string> a;
        for (int n = 1; n <= 6; ++n) a.push_back(kAnswer + "-" + std::to_string(n));
        set_answers(a);
        set_blocking(kBlocking);
    }
    // Process of the text box or of a chosen .vqx, with `typed` given to the dialog.
    void process_with(const std::string& typed, const std::string& vqx = "") {
        answer_dialog(Reply::Ok, typed);
        if (vqx.empty())
            process();
        else
            choose_file(vqx);
        stop_answering();
    }
};

TEST_F(SecretsOnStderr, NoHandlerReportsAnAnswerTheBlockingPasswordOrThePlaintext) {
    StandardError captured;

    // Text mode. Encrypt: a field without a UTF-8 form, then a sealed package.
    set_input(kPlain);
    const std::string surrogate = window::password_entry(6) + " insert end [format %c 0xD800]";
    ASSERT_EQ(Tcl_EvalEx(tk::current(), surrogate.c_str(), -1, 0), TCL_OK);
    encrypt();
    type_secrets();
    encrypt();
    const std::string package = output();
    const std::string body = package.substr(package.find(':') + 1);

    // Process: a wrong blocking password; sealed questions that open but cannot be read;
    // an unsealed package with the plaintext's Base64 as its unreadable question part.
    set_input(package);
    process_with(kBlocking + "-WRONG");
    set_input(functions::encryptq("not*base64!", kBlocking) + ":" + body);
    process_with(kBlocking);
    set_input(common::base64_encode(kPlain) + "%:" + common::base64_encode(kPlain));
    process();

    // Decrypt: wrong answers, a damaged body, then the right answers.
    set_input(package);
    process_with(kBlocking);
    type_secrets();
    window::entry_set(window::password_entry(2), kAnswer + "-WRONG");
    decrypt();
    type_secrets();
    const std::string opened_body = input();
    set_input(opened_body.substr(0, opened_body.size() - 5));
    decrypt();
    set_input(opened_body);
    decrypt();
    ASSERT_EQ(output(), kPlain);

    // Save the plaintext into a folder that does not exist.
    save_dialog->answers.push_back(dir->file("missing/out.txt"));
    invoke(".save_button");

    // File mode. Encrypt: the chosen file gone, then a folder as the target, then a
    // sealed encrypted file.
    to_file_mode();
    write(dir->file("secret.txt"), kPlain);
    choose_file(dir->file("secret.txt"));
    std::filesystem::rename(dir->file("secret.txt"), dir->file("away.txt"));
    encrypt();
    std::filesystem::rename(dir->file("away.txt"), dir->file("secret.txt"));
    std::filesystem::create_directory(dir->file("folder.vqx"));
    save_dialog->answers.push_back(dir->file("folder.vqx"));
    encrypt();
    save_dialog->answers.push_back(dir->file("secret.vqx"));
    encrypt();

    // Process: a wrong blocking password, a file that is not UTF-8, a damaged package.
    process_with(kBlocking + "-WRONG", dir->file("secret.vqx"));
    write(dir->file("latin1.vqx"), "\xff" + read(dir->file("secret.vqx")));
    choose_file(dir->file("latin1.vqx"));
    write(dir->file("damaged.vqx"), "%" + common::base64_encode(kPlain) + ":" + common::base64_encode(kPlain));
    choose_file(dir->file("damaged.vqx"));

    // Decrypt: wrong answers, a folder as the target, the encrypted file gone.
    process_with(kBlocking, dir->file("secret.vqx"));
    type_secrets();
    window::entry_set(window::password_entry(3), kAnswer + "-WRONG");
    decrypt();
    type_secrets();
    std::filesystem::create_directory(dir->file("folder.txt"));
    save_dialog->answers.push_back(dir->file("folder.txt"));
    decrypt();
    std::filesystem::remove(dir->file("secret.vqx"));
    decrypt();

    // The language change with config.ini gone.
    std::filesystem::remove(config::kSettingsFile);
    invoke(window::kFrameTop + ".settings_button");
    invoke(window::state.flag_button[4]);

    const std::string report = captured.finish();
    for (const char* handler :
         {"velqorin: questions_button_click: ", "velqorin: save_to_file: ", "velqorin: encrypt_button_click: ",
          "velqorin: open_file_dialog: ", "velqorin: change_language: "})
        EXPECT_NE(report.find(handler), std::string::npos) << handler << " did not fail:\n" << report;
    EXPECT_EQ(boxes->calls.size(), 9u) << testing::PrintToString(box_texts());
    for (const std::string& secret : {kAnswer, kBlocking, kPlain})
        for (const std::string& form : forms_of(secret))
            EXPECT_EQ(report.find(form), std::string::npos) << form << " on standard error:\n" << report;
}

}  // namespace
