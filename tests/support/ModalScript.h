// Answers the program's modal requests from a script, in order. A request that the
// script does not expect, or an answer left unused, fails the test.
#pragma once

#include "platform/Modal.h"

#include <QString>
#include <deque>
#include <functional>

namespace bw::test {

struct Expected
{
    ModalKind kind;
    QString textContains;  // the request's text must contain this (empty: any text)
    int result = 0;
    QString fileName;      // answer of a file dialog
    std::function<int(ModalRequest&)> action;  // for forms: fill fields, press buttons
};

class ModalScript
{
public:
    ModalScript();
    ~ModalScript();  // checks that every answer was used, restores the real dialogs

    ModalScript& messageBox(const QString& textContains, int result);
    ModalScript& message(const QString& textContains);
    ModalScript& form(const QString& objectName, std::function<int(ModalRequest&)> action);
    ModalScript& openFile(const QString& fileName);  // empty: cancel
    ModalScript& saveFile(const QString& fileName);  // empty: cancel

    // Everything the program asked, in order (text of each request).
    const QStringList& Asked() const { return m_asked; }
    const ModalRequest& Last() const { return m_last; }
    bool Done() const { return m_queue.empty(); }

private:
    int answer(ModalRequest& request);
    std::deque<Expected> m_queue;
    QStringList m_asked;
    ModalRequest m_last;
};

}  // namespace bw::test
