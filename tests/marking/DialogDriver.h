// Runs a modal dialog of the program as its caller does (value field set, ShowModal,
// value field read) while a test acts in the shown dialog as the operator would.
#pragma once

#include "platform/Forms.h"
#include "support/ModalScript.h"

#include <gtest/gtest.h>

namespace bw::test {

// The script answer for a dialog: shows it (so it reads its value in), lets `user` fill
// its edits and press its buttons, and returns the result it closed with. A dialog that
// is still open afterwards fails the test.
inline std::function<int(ModalRequest&)> AsUser(TForm* form, std::function<void()> user)
{
    return [form, user](ModalRequest&) {
        form->show();
        user();
        if (form->isVisible()) {
            ADD_FAILURE() << form->objectName().toStdString() << " is still open";
            form->hide();
        }
        return form->ModalResult();
    };
}

}  // namespace bw::test
