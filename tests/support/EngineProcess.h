// The browser engine's process behind a control's page, for tests that end it as the
// system's memory killer or a crash would, and the text the control then shows.
#pragma once

#include "platform/TWebBrowser.h"

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <signal.h>

namespace bw::test {

// Ends the process that shows the control's page by a signal (SIGKILL: as the system's
// memory killer does; SIGSEGV: as a crash does); false when the page has none.
inline bool KillPageProcess(TWebBrowser& browser, int signal = SIGKILL)
{
    const qint64 pid = browser.WebView()->page()->renderProcessPid();
    return pid > 0 && ::kill(pid_t(pid), signal) == 0;
}

// The text of the shown page, read from the engine; empty when it gives none within boundMs.
inline QString ShownPageText(TWebBrowser& browser, int boundMs = 20000)
{
    // The answer may come after the bound (or as the page goes): it must find its place.
    const auto answer = std::make_shared<std::optional<QString>>();
    browser.WebView()->page()->toPlainText([answer](const QString& result) { *answer = result; });
    return QTest::qWaitFor([&] { return answer->has_value(); }, boundMs) ? **answer : QString();
}

// Waits until the control is idle and shows a page whose text holds words.
inline bool WaitForShownText(TWebBrowser& browser, const QString& words, int boundMs = 60000)
{
    return QTest::qWaitFor([&] { return !browser.Busy() && ShownPageText(browser, 2000).contains(words); },
                           boundMs);
}

// What the message page says about a process that was killed.
inline QString KilledProcessMessage()
{
    return QStringLiteral("Процесс браузера, который показывал страницу, был остановлен");
}

}  // namespace bw::test
