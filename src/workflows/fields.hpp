#pragma once
// A field's text as the toolkit holds it. Reading a field never fails; a text with no
// UTF-8 form (an unpaired surrogate) is an error only once the action uses it, so the
// file read and the checks that come first keep their place.
#include <tcl.h>

#include <string>
#include <utility>

#include "toolkit/tk.hpp"

namespace workflows {

class FieldText {
public:
    // A field the level does not use: the empty text.
    FieldText() = default;
    // The whole text of a one-line entry.
    explicit FieldText(const std::string& entry) : obj_(tk::call_obj({entry, "get"})) {}
    ~FieldText() {
        if (obj_ != nullptr) Tcl_DecrRefCount(obj_);
    }
    FieldText(FieldText&& other) noexcept : obj_(std::exchange(other.obj_, nullptr)) {}
    FieldText& operator=(FieldText&& other) noexcept {
        std::swap(obj_, other.obj_);
        return *this;
    }
    FieldText(const FieldText&) = delete;
    FieldText& operator=(const FieldText&) = delete;

    // No character at all: a field of blanks is filled.
    bool empty() const {
        if (obj_ == nullptr) return true;
        int length = 0;
        Tcl_GetStringFromObj(obj_, &length);
        return length == 0;
    }
    // Throws Utf8Error for a text with no UTF-8 form.
    std::string utf8() const { return obj_ == nullptr ? std::string() : tk::from_tcl(obj_); }

private:
    Tcl_Obj* obj_ = nullptr;
};

}  // namespace workflows
