#pragma once

class QVBoxLayout;
class QWidget;

// The column of a signed-out screen's card (and of its steps): no margins, 14 px apart.
QVBoxLayout *taverinAuthColumn(QWidget *widget);

// Lays `scaffold` out as the whole of `screen`.
void taverinAuthFillScreen(QWidget *screen, QWidget *scaffold);
