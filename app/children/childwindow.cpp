/*
 * Base of the child windows: it deletes itself when closed and reports no selected tick range.
 */
#include "app/children/childwindow.h"

TMyForm::TMyForm(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

TMyForm::~TMyForm() = default;

void TMyForm::SelectedTicks(int32_t* start, int32_t* end) const
{
    if (start)
        *start = -1;
    if (end)
        *end = -1;
}
