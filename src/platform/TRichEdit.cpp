#include "platform/TRichEdit.h"

namespace bw {

TRichEdit::TRichEdit(QWidget* parent)
    : QTextEdit(parent)
{
}

}  // namespace bw
