// Creation of the program's nineteen forms, in their fixed order, into their global
// pointers; used by the program's entry and by the tests alike.
#pragma once

class QWidget;

namespace bw {
void CreateForms();
// Frees every form (the program's end, or a test binary's).
void DestroyForms();
}  // namespace bw
