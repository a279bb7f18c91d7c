#pragma once

#include <QWidget>

// The look the product's windows share: Tahoma 11 pixels high on the
// button-face colour.
void ApplyFormLook(QWidget& form);
