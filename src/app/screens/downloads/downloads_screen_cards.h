#pragma once

// The three cards of one catalogue model on the downloads page. Each model has all
// three for the page's lifetime; the sections show the ones that apply, so a download
// control keeps its state and subscription while its model moves between sections.
#include <QString>

#include "screens/downloads/downloads_screen.h"

class QToolButton;

struct DownloadsScreen::Cards
{
    CloudModel model;
    QString id; // canonical

    QWidget *downloading = nullptr;
    QLabel *status = nullptr;
    QLabel *percent = nullptr;
    QProgressBar *bar = nullptr;
    QLabel *formatted = nullptr;
    QPushButton *pause = nullptr;
    QPushButton *resume = nullptr;
    QPushButton *cancel = nullptr;

    QWidget *downloaded = nullptr;
    QLabel *sizeOnDisk = nullptr;
    QPushButton *remove = nullptr;

    QWidget *available = nullptr;
    ModelDownloadButton *button = nullptr;
};

namespace DownloadsScreenCards {

// Fills `cards` with its three card widgets (unparented, for the sections to take).
void build(DownloadsScreen::Cards &cards, ModelDownloadService *service);

// 12 as "12.0", 4.5 as "4.5": the shortest form with at least one decimal.
QString shortDecimal(double value);

} // namespace DownloadsScreenCards
