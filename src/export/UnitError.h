// The error list of a check or XML run, and the run state the writers share.
#pragma once

#include "platform/Forms.h"

#include <QBuffer>
#include <QStringList>
#include <QTreeWidget>

// Run modes: preview, check only, "unicode" XML, "ansi" XML.
enum TRunMode : int { rmPreview = 0, rmTest = 1, rmUnicode = 2, rmAnsi = 3 };
// Markup of the next converted value.
enum : int { mfItalicBold = 1, mfSupSub = 2 };

class TFormError : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormError(QWidget* owner);

    QTreeWidget* lvError;

    int ErrorCount = 0;
    int WarningCount = 0;
    int Mode = rmPreview;
    int ValueFlag = 0;
    QByteArray Output;
    QStringList FileNames;
    int LastValueLength = 0;

    bool Docked() const;
};

extern TFormError* FormError;
