// The rich edit of the program, over QTextEdit.
#pragma once

#include <QTextEdit>

namespace bw {

class TRichEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit TRichEdit(QWidget* parent = nullptr);

    // Maximum number of characters the control accepts (0: no limit).
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int length) { m_maxLength = length; }

private:
    int m_maxLength = 0;
};

}  // namespace bw
