// A start-up step that failed, told in a message window that ends the process once closed.
#include "widgets/common/startup_failure.h"

#include <QApplication>
#include <QMessageBox>
#include <QStyle>

namespace StartupFailure {

void show(QWidget *window, const QString &title, const QString &text, const QString &detail,
          const std::function<void(int)> &exit)
{
    qApp->setQuitOnLastWindowClosed(false);
    if (window)
        window->hide();
    auto *box = new QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Close);
    box->setObjectName(QStringLiteral("StartupFailure"));
    // The application's palette may still be the start-up page's (dark, with Qt's dark text).
    box->setPalette(QApplication::style()->standardPalette());
    box->setInformativeText(detail);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [exit] {
        if (exit)
            exit(1);
        else
            QCoreApplication::exit(1);
    });
    box->open();
}

} // namespace StartupFailure
