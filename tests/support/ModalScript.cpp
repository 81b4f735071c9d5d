/*
 * Installs answer() as the program's modal handler for the script's lifetime; the builder methods
 * queue expected requests with their answers, and answer() takes them front to back, recording
 * each request's text and the last request. A request of the wrong kind or text, or one met with
 * an empty queue, adds a test failure and gets its cancel answer instead. Entries still queued
 * when the script goes each fail the test.
 */
#include "support/ModalScript.h"

#include <gtest/gtest.h>

namespace bw::test {

namespace {
const char* kindName(ModalKind k)
{
    switch (k) {
    case ModalKind::MessageBox: return "message box";
    case ModalKind::Message: return "message";
    case ModalKind::Form: return "form";
    case ModalKind::OpenFile: return "open dialog";
    case ModalKind::SaveFile: return "save dialog";
    case ModalKind::Folder: return "folder dialog";
    }
    return "?";
}

// The reply to an unexpected request: a message box whose button set (low four bits) is only MB_OK
// gets IDOK, other boxes IDCANCEL, forms mrCancel, dialogs 0.
int cancelOf(const ModalRequest& r)
{
    switch (r.kind) {
    case ModalKind::MessageBox: return (r.flags & 0x0F) == MB_OK ? IDOK : IDCANCEL;
    case ModalKind::Message: return IDOK;
    case ModalKind::Form: return mrCancel;
    default: return 0;
    }
}
}  // namespace

ModalScript::ModalScript()
{
    setModalHandler([this](ModalRequest& r) { return answer(r); });
}

ModalScript::~ModalScript()
{
    setModalHandler({});
    for (const Expected& e : m_queue)
        ADD_FAILURE() << "unused answer: " << kindName(e.kind) << " \"" << e.textContains.toStdString() << "\"";
}

ModalScript& ModalScript::messageBox(const QString& textContains, int result)
{
    m_queue.push_back({ModalKind::MessageBox, textContains, result, {}, {}});
    return *this;
}

ModalScript& ModalScript::message(const QString& textContains)
{
    m_queue.push_back({ModalKind::Message, textContains, IDOK, {}, {}});
    return *this;
}

ModalScript& ModalScript::form(const QString& objectName, std::function<int(ModalRequest&)> action)
{
    m_queue.push_back({ModalKind::Form, objectName, 0, {}, std::move(action)});
    return *this;
}

ModalScript& ModalScript::openFile(const QString& fileName)
{
    // An empty name queues result 0, which answer() returns as the cancel; otherwise 1 and the
    // name.
    m_queue.push_back({ModalKind::OpenFile, {}, fileName.isEmpty() ? 0 : 1, fileName, {}});
    return *this;
}

ModalScript& ModalScript::saveFile(const QString& fileName)
{
    m_queue.push_back({ModalKind::SaveFile, {}, fileName.isEmpty() ? 0 : 1, fileName, {}});
    return *this;
}

int ModalScript::answer(ModalRequest& r)
{
    m_asked << r.text;
    m_last = r;
    if (m_queue.empty()) {
        ADD_FAILURE() << "unexpected " << kindName(r.kind) << ": \"" << r.text.toStdString() << "\"";
        return cancelOf(r);
    }
    Expected e = m_queue.front();
    m_queue.pop_front();
    // The entry is consumed even on a mismatch, so the next request is checked against the entry
    // after it.
    if (e.kind != r.kind || (!e.textContains.isEmpty() && !r.text.contains(e.textContains))) {
        ADD_FAILURE() << "expected " << kindName(e.kind) << " \"" << e.textContains.toStdString() << "\", got "
                      << kindName(r.kind) << " \"" << r.text.toStdString() << "\"";
        return cancelOf(r);
    }
    // A form's action chooses the result itself; no file name is copied.
    if (e.action)
        return e.action(r);
    if (r.kind == ModalKind::OpenFile || r.kind == ModalKind::SaveFile || r.kind == ModalKind::Folder)
        r.fileName = e.fileName;
    return e.result;
}

}  // namespace bw::test
