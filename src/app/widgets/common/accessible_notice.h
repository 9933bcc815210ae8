// Notices that assistive technology announces when they show.
#pragma once

class QString;
class QWidget;

// Toasts, floating notices and the signed-out forms' banners read as notifications named
// by their text, and a screen reader announces each as it shows: Qt's bridge on Linux
// tells the bus that the notification is showing (Orca speaks notifications then), and the
// alert event tells platforms that listen for it.
namespace AccessibleNotice {

// Makes `notice` a notification for assistive technology; before it first shows.
void mark(QWidget *notice);

// Names `notice` by `text` and shows it, announced again when it already shows.
void show(QWidget *notice, const QString &text);

} // namespace AccessibleNotice
