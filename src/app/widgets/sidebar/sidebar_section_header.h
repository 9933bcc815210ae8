#pragma once

#include <QString>

class QLabel;
class QWidget;

// The small header of the side panel's sections: the label in upper case and bold, in
// the panel's muted colour (or the colour the style sheet gives `tone`).
QLabel *sidebarSectionHeader(const QString &label, QWidget *parent = nullptr);
