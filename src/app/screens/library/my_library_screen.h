// The page of the user's personal cloud library: storage, media filter, a paged grid of saved generations and their actions.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <QSet>

#include <QCoro/QCoroTask>

#include "features/cloud_mode/data/models/saved_generation.h"
#include "models/cloud_user_profile.h"
#include "widgets/account/confirm_dialog.h"

class CircularProgressIndicator;
class CloudApiService;
class LibraryCard;
class LibraryFilterChip;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;

class MyLibraryScreen : public QWidget
{
    Q_OBJECT
public:
    static inline const QStringList filters{QStringLiteral("All"), QStringLiteral("Image"), QStringLiteral("Video"),
                                            QStringLiteral("Audio")};
    // floor(width / 280), at least 1 and at most 5.
    static int columnsForWidth(int width);

    MyLibraryScreen(bool isDark, std::function<void()> onClose, QWidget *parent = nullptr);

    const bool isDark;
    const std::function<void()> onClose;

    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    std::optional<QString> errorText() const { return m_error; }
    QString selectedFilter() const { return m_filter; }
    const QList<SavedGeneration> &items() const { return m_items; }
    int page() const { return m_page; }
    int total() const { return m_total; }
    bool hasMore() const { return m_hasMore; }
    const std::optional<CloudUserProfile> &profile() const { return m_profile; }
    int columnCount() const { return m_columns; }

    QCoro::Task<void> _loadInitialData();
    QCoro::Task<void> _loadMore();
    void _handleFilterChange(const QString &label);
    QCoro::Task<void> _handleDelete(SavedGeneration generation);
    QCoro::Task<void> _handlePublish(SavedGeneration generation);
    QCoro::Task<void> _handleUnpublish(SavedGeneration generation);
    void _copyWebLink(const SavedGeneration &generation);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_buildLibraryGrid();
    LibraryCard *_buildLibraryCard();
    QWidget *_buildEmptyState();
    QWidget *_buildErrorView();
    void refresh();
    void layoutGrid();
    std::optional<QString> mediaType() const;
    // Asks `question` and, on yes, makes `request` for the generation `id` with the cloud
    // client. True when the user agreed, the request went through and the page is still shown.
    QCoro::Task<bool> _confirmAndRequest(ConfirmDialog::Content question,
                                         QCoro::Task<bool> (CloudApiService::*request)(QString), QString id);
    // Puts `generation` in place of the listed item with its id; false when none has it.
    // Marks the card of `id` busy (its actions disabled); false when a request of it runs already.
    // After an unpublish without a readable answer: the entry as the library holds it now.
    void tellLostUnpublish(const std::optional<std::optional<SavedGeneration>> &found);
    bool beginCardRequest(const QString &id);
    void endCardRequest(const QString &id);
    bool _replaceItem(const SavedGeneration &generation);

    bool m_loading = true;
    bool m_loadingMore = false;
    std::optional<QString> m_error;
    QString m_filter = QStringLiteral("All");
    QList<SavedGeneration> m_items;
    std::optional<QString> m_itemsType; // the media type the items were read for
    bool m_stale = false;               // the last read failed; the items are the last list read
    int m_page = 1;
    int m_total = 0;
    bool m_hasMore = false;
    std::optional<CloudUserProfile> m_profile;
    // Items removed here since the pages were read: the service's later pages have
    // shifted by as many places.
    int m_removedSincePages = 0;
    // Ids whose delete, publish or unpublish runs: their cards take no action meanwhile.
    QSet<QString> m_busyIds;
    bool m_started = false;
    // Advanced by every first-page load: only the latest one's answers are taken.
    quint64 m_loadGeneration = 0;
    int m_columns = 1;

    QWidget *m_storage = nullptr;
    QLabel *m_storageText = nullptr;
    QProgressBar *m_storageBar = nullptr;
    QList<LibraryFilterChip *> m_chips;
    QLabel *m_count = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_spinnerPage = nullptr;
    QWidget *m_errorPage = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_emptyPage = nullptr;
    QScrollArea *m_scroll = nullptr;
    QGridLayout *m_grid = nullptr;
    QList<LibraryCard *> m_cards;
    QPushButton *m_loadMore = nullptr;
    CircularProgressIndicator *m_loadMoreSpinner = nullptr;
};
