// The error list of a check or XML run, and the run state the writers share.
#pragma once

#include "export/core/RtfToText.h"
#include "platform/Forms.h"

#include <QBuffer>
#include <QStringList>
#include <QTreeWidget>

class TFormError : public bw::TForm
{
    Q_OBJECT
public:
    explicit TFormError(QWidget* owner);

    QTreeWidget* lvError;

    int ErrorCount = 0;
    int WarningCount = 0;
    int Mode = bw::rmPreview;
    int ValueFlag = 0;
    QByteArray Output;
    QStringList FileNames;
    int LastValueLength = 0;

    bool Docked() const;
};

extern TFormError* FormError;
