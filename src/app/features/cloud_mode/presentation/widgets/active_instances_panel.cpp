/*
 * Shows one row for each running GPU instance and passes the user's wish to open or stop one back
 * through two callbacks. The constructor and setInputs() store the instance list and the ids being
 * stopped, then call rebuild(), which remakes the rows when their visible content differs from
 * last time. Click handlers keep an instance's id and look it up with current(), so they act on
 * the newest data. Stopping goes through a confirmation dialog first. The panel never edits its
 * list itself: a stopped instance leaves when the next setInputs() omits it.
 */
#include "features/cloud_mode/presentation/widgets/active_instances_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "features/cloud_mode/data/services/cloud_management_controller.h"
#include "features/cloud_mode/data/services/cloud_screen_texts.h"
#include "features/cloud_mode/presentation/widgets/cloud_view_kit.h"
#include "theme/typography.h"
#include "widgets/common/clamped_text.h"
#include "widgets/common/material_icons.h"

using namespace CloudViewKit;

namespace {
// A missing "gpuType" key gives an undefined value, which is not a string, so it falls back to
// "GPU" just as a number or an object there would.
QString gpuNameOf(const QJsonObject &instance)
{
    const QJsonValue gpu = instance.value(QLatin1String("gpuType"));
    return gpu.isString() ? gpu.toString() : QStringLiteral("GPU");
}
} // namespace

ActiveInstancesPanel::ActiveInstancesPanel(QList<QJsonObject> instances, QSet<QString> stoppingIds, bool isDark,
                                           InstanceCallback onStop, InstanceCallback onOpen, QWidget *parent)
    : QWidget(parent), m_instances(std::move(instances)), m_stopping(std::move(stoppingIds)),
      m_onStop(std::move(onStop)), m_onOpen(std::move(onOpen))
{
    Q_UNUSED(isDark)
    styleAsCard(this, QStringLiteral("active_instances_panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    column->addWidget(text(QStringLiteral("Your active GPUs"), QStringLiteral("title"), {}, TextRole::cardTitle));
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    column->addLayout(m_rows);
    // Comes last because it fills m_rows, which has to exist and sit in the column by then.
    rebuild();
}

void ActiveInstancesPanel::setInputs(QList<QJsonObject> instances, QSet<QString> stoppingIds)
{
    m_instances = std::move(instances);
    m_stopping = std::move(stoppingIds);
    rebuild();
}

void ActiveInstancesPanel::rebuild()
{
    // The rows are made again only when what they show changed (the list is read again
    // every half minute), laid out once when all are made.
    QStringList look;
    // Four entries for each instance: id, name, status line and a stopping mark. A changed charge
    // in the status line or a started stop therefore makes the lists differ, and so does a new
    // order.
    for (const QJsonObject &instance : std::as_const(m_instances)) {
        const QString id = CloudManagementController::instanceIdOf(instance);
        look << id << gpuNameOf(instance) << CloudScreenTexts::instanceStatusLine(instance)
             << QLatin1String(m_stopping.contains(id) ? "stopping" : "");
    }
    // m_built lets the first call through even with no instances, when the new list and the
    // initial m_look are both empty.
    if (m_built && look == m_look)
        return;
    m_built = true;
    m_look = look;
    // Stays off until the rows are complete; the matching setEnabled(true) below has to be
    // reached, or the panel would stop laying itself out.
    layout()->setEnabled(false);
    // Deletes the old row widgets at once, so rebuild() must not run inside a signal of one of
    // their buttons.
    clear(m_rows);
    for (const QJsonObject &instance : m_instances) {
        const QString id = CloudManagementController::instanceIdOf(instance);
        auto *row = new QHBoxLayout;
        row->addWidget(MaterialIcons::label(QStringLiteral("memory"), 20, nullptr, QStringLiteral("info")));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(text(gpuNameOf(instance), QStringLiteral("title"), {}, TextRole::label));
        // At most two lines, the second cut with an ellipsis.
        auto *status = new ClampedText(CloudScreenTexts::instanceStatusLine(instance));
        status->setObjectName(QStringLiteral("instance_status_") + id);
        status->setProperty("role", "cloud-status");
        status->setMaxLines(2);
        status->setFont(Typography::font(TextRole::note));
        texts->addWidget(status);
        row->addLayout(texts, 1);
        auto *details = button(QStringLiteral("Details"), QStringLiteral("text-button"),
                               QStringLiteral("details_") + id, {}, QStringLiteral("info"));
        // The rows outlive answers that change nothing they show: each acts on the instance as last read.
        connect(details, &QPushButton::clicked, this, [this, id] {
            // Waits until the click has been fully handled, since the callback may lead to a
            // rebuild that deletes this very button. With the panel as context, the call is
            // dropped if the panel goes first.
            QTimer::singleShot(0, this, [this, id] {
                // Looked up when the timer fires; an instance that has left the list by then opens
                // nothing.
                if (const auto instance = current(id); instance && m_onOpen)
                    m_onOpen(*instance);
            });
        });
        row->addWidget(details);
        const bool stopping = m_stopping.contains(id);
        auto *stop = button(stopping ? QStringLiteral("Stopping\u2026") : QStringLiteral("Stop"),
                            QStringLiteral("outlined"), QStringLiteral("stop_active_") + id, {},
                            QStringLiteral("danger"));
        // A stop under way disables the button, so the same instance cannot be confirmed twice
        // from here.
        stop->setEnabled(!stopping);
        connect(stop, &QPushButton::clicked, this, [this, id] {
            if (const auto instance = current(id))
                _confirmAndStop(*instance);
        });
        row->addWidget(stop);
        m_rows->addLayout(row);
    }
    // Shown now, not each in a turn of its own, which would lay the page out again each time.
    for (QWidget *made : findChildren<QWidget *>()) {
        // Skips widgets that were shown or hidden on purpose. While the panel itself is hidden
        // nothing is done, as Qt shows such children together with their parent.
        if (!made->isVisible() && !made->testAttribute(Qt::WA_WState_ExplicitShowHide) && isVisible())
            made->show();
    }
    layout()->setEnabled(true);
    layout()->invalidate();
    // Applies the new geometry now, so the next paint finds the rows in place; a hidden panel is
    // laid out when it is shown.
    if (isVisible())
        layout()->activate();
}

// Returns a copy of the first match, which stays valid if the list is replaced meanwhile, or no
// value when the id is gone.
std::optional<QJsonObject> ActiveInstancesPanel::current(const QString &id) const
{
    for (const QJsonObject &instance : m_instances) {
        if (CloudManagementController::instanceIdOf(instance) == id)
            return instance;
    }
    return std::nullopt;
}

// Opens the question and returns at once; the answer arrives through the button's signal. The
// dialog is a child of the panel and not of a row, so it survives a rebuild while it is open.
void ActiveInstancesPanel::_confirmAndStop(const QJsonObject &instance)
{
    auto *dialog = new QMessageBox(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Stop ") + gpuNameOf(instance) + QLatin1Char('?'));
    dialog->setText(QStringLiteral("Stop ") + gpuNameOf(instance) + QLatin1Char('?'));
    // The GPU name comes from instance data and is shown as written, with no part of it read as
    // markup.
    dialog->setTextFormat(Qt::PlainText);
    dialog->setInformativeText(
        CloudScreenTexts::isReadyInstance(instance)
            ? QStringLiteral("The GPU will be shut down and destroyed. Time used so far stays charged.")
            : QStringLiteral(
                "The GPU will be shut down and destroyed. It is not ready yet, so everything charged for it is refunded."));
    // As the one button with the reject role it is also what Escape presses, so closing the dialog
    // keeps the GPU running.
    dialog->addButton(QStringLiteral("Keep running"), QMessageBox::RejectRole);
    QPushButton *yes = dialog->addButton(QStringLiteral("Stop GPU"), QMessageBox::AcceptRole);
    yes->setObjectName(QStringLiteral("confirm_stop_active_instance"));
    yes->setProperty("role", "filled");
    // The instance is captured by value: the callback gets the one the question was about, even if
    // the list has changed since.
    connect(yes, &QPushButton::clicked, this, [this, instance] {
        if (m_onStop)
            m_onStop(instance);
    });
    dialog->open();
}
