// The publish flow to the community gallery and the dialog that shows its moderation verdict.
#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

#include <QCoro/QCoroTask>

#include "features/cloud_mode/data/models/publish_result.h"
#include "features/cloud_mode/data/models/saved_generation.h"
#include "widgets/account/modal_barrier_dialog.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QFrame;

// Sends exactly one publish request for a saved generation when it is created, shows
// "Checking content..." while it runs and then the verdict. It cannot be dismissed by a
// click outside; its buttons close it, with the outcome record (approved, under review)
// or with none (rejected, error).
class ModerationOutcomeDialog : public ModalBarrierDialog
{
    Q_OBJECT
public:
    struct Options
    {
        std::chrono::milliseconds copiedReset{2000}; // how long "Copied ✓" shows
    };
    const Options &options() const { return m_options; }
    void setOptions(const Options &options) { m_options = options; }

    // Makes sure the creator profile may be shown publicly, then publishes through the
    // dialog. The record to show afterwards, or none; never throws.
    static QCoro::Task<std::optional<SavedGeneration>> showPublishFlow(QWidget *context, SavedGeneration generation,
                                                                       bool isDark);

    ModerationOutcomeDialog(SavedGeneration generation, bool isDark, QWidget *context = nullptr);

    const SavedGeneration generation;
    const bool isDark;

    bool isPublishing() const { return m_publishing; }
    const std::optional<PublishResult> &publishResult() const { return m_result; }
    bool isCopied() const { return m_copied; }
    // The result's record when the service returned one, else the generation given.
    SavedGeneration outcomeRecord() const;
    // What the dialog closed with.
    const std::optional<SavedGeneration> &closedWith() const { return m_closedWith; }

private:
    QCoro::Task<void> _startPublish();
    // The outcome after a publish without a readable answer, from the entry read since.
    static PublishResult afterLostAnswer(const std::optional<std::optional<SavedGeneration>> &found);
    void _buildLoadingState(QWidget *page);
    void _buildOutcomeContent();
    void _copyWebLink(const QUrl &address);
    void finish(bool withOutcome);
    void refreshCopy();

    bool m_publishing = true;
    std::optional<PublishResult> m_result;
    bool m_copied = false;
    std::optional<SavedGeneration> m_closedWith;
    QPointer<QWidget> m_context;
    Options m_options;

    QStackedWidget *m_pages = nullptr;
    QWidget *m_outcome = nullptr;
    QLabel *m_badge = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_text = nullptr;
    QFrame *m_linkRow = nullptr;
    QLabel *m_link = nullptr;
    QPushButton *m_copy = nullptr;
    QFrame *m_note = nullptr;
    QLabel *m_noteIcon = nullptr;
    QLabel *m_noteText = nullptr;
    QPushButton *m_secondary = nullptr; // "Done"
    QPushButton *m_primary = nullptr;   // "View on Gallery", "Understood", "Close"
};
