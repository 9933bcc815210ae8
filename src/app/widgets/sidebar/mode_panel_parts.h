#pragma once

#include <QFrame>
#include <QList>
#include <QPair>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <functional>

#include "models/model_catalog.h"

class AnimatedValue;
class ModelDownloadButton;
class ShadowBehind;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Pieces the four mode pages of the side panel share: section headers, the page header,
// the new-project button, tip rows, the category chip row, wrapping tag chips and the
// model card.
namespace ModePanelParts {

// The side panel's section header: the label in capitals, bold, muted.
QLabel *sectionHeader(const QString &label);
// A muted line of explanation under a header.
QLabel *mutedLine(const QString &text);
// The page's header: an icon on an accent-tinted square, the title and either a muted
// subtitle or a trailing widget (or both).
QWidget *pageHeader(const QString &icon, const QString &title, const QString &subtitle, QWidget *trailing = nullptr);
// The full-width accent button that starts a project of the page's mode.
QPushButton *newProjectButton(const QString &icon, const QString &text, std::function<void()> onClick);
// One tip: a bold bullet, then the label in bold, a space and the body, wrapping under
// the paragraph's first letter, 11 px at 1.35 line height in the muted colour.
QWidget *_buildTipRow(const QString &label, const QString &body);
// The bordered box of tips.
QFrame *tipBox(const QList<QPair<QString, QString>> &tips);
// A scrolling page column: the returned layout holds the page's content.
QVBoxLayout *scrollingColumn(QWidget *page);

} // namespace ModePanelParts

// Small chips that wrap to as many lines as the width needs.
class TagFlow : public QWidget
{
    Q_OBJECT
public:
    explicit TagFlow(const QStringList &tags, QWidget *parent = nullptr);

    QStringList tags() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // A chip whose size changed (a restyle, a new font) asks for a new place.
    bool event(QEvent *event) override;

private:
    int place(int width, bool apply) const;
    QList<QLabel *> m_chips;
};

// One choice chip per label in a single horizontally scrolling row; exactly one is
// selected. Choosing another chip selects it and tells `onChosen`; choosing the selected
// one changes nothing.
class CategoryChipRow : public QScrollArea
{
    Q_OBJECT
public:
    CategoryChipRow(const QStringList &labels, const QString &selected, std::function<void(QString)> onChosen,
                    QWidget *parent = nullptr);

    QString selected() const { return m_selected; }
    void setSelected(const QString &label);
    const QList<QPushButton *> &chips() const { return m_chips; }

private:
    QList<QPushButton *> m_chips;
    QString m_selected;
    std::function<void(QString)> m_onChosen;
};

// One model of a mode page: its mark (check, radio or lock), name, "NOT DOWNLOADED",
// tag, description, resolution and speed, and the model's download control where the
// page has one. Whether it is usable and selected is set from outside and changes the
// card in place; a tap (or Enter/Space) reports to `onTap`, which decides by the usable
// state the card was last given. The card paints its border, fill and (image and video
// cards) its soft accent shadow itself and moves them to a new state over changeMs
// (180 ms for an upscaler); a locked card's content fades to 65 % meanwhile.
class SidebarModelCard : public QFrame
{
    Q_OBJECT
public:
    enum class Kind { image, video, enhancer, voice };

    struct Content
    {
        QString id;
        QString name;
        QString tag;
        QString desc;
        QString resolution; // empty: no resolution and speed row
        QString speed;
        // The download control: none when downloadId is empty.
        QString downloadId;
        QString downloadName;
        bool cloudOnly = false; // a voice model that runs on a cloud GPU only
    };

    SidebarModelCard(Kind kind, Content content, std::function<void()> onTap, QWidget *parent = nullptr);

    static constexpr int changeMs = 200;
    static constexpr int upscalerChangeMs = 180;

    const Content &content() const { return m_content; }
    Kind kind() const { return m_kind; }
    void setState(bool usable, bool selected);
    bool isUsable() const { return m_usable; }
    bool isSelected() const { return m_selected; }
    // "locked" (whether selected or not), "selected" or "usable".
    QString stateName() const;
    ModelDownloadButton *downloadButton() const { return m_download; }
    QLabel *notDownloadedBadge() const { return m_notDownloaded; }

    // The info toast of a tap on a card whose model is not on disk.
    static QString lockedToast(const QString &name);

    // What a tap on the card does.
    void tap();

    // 0 not selected, 1 selected (and usable): border, fill and shadow between the two.
    AnimatedValue *highlight() const { return m_highlight; }
    // 0 usable, 1 locked: the faint red border and the content's 65 %.
    AnimatedValue *lock() const { return m_lock; }
    // The opacity of the content now.
    qreal contentOpacity() const;
    // How much of the card's ground lies over its content now (1 − its opacity; the
    // content is faded under a veil of the ground).
    qreal contentCover() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Kind m_kind;
    Content m_content;
    std::function<void()> m_onTap;
    bool m_usable = false;
    bool m_selected = false;
    bool m_stateSet = false;
    bool m_pressed = false;
    QColor ground() const;

    QWidget *m_body = nullptr;
    QWidget *m_veil = nullptr;
    QLabel *m_mark = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_notDownloaded = nullptr;
    QLabel *m_tag = nullptr;
    ModelDownloadButton *m_download = nullptr;
    AnimatedValue *m_highlight = nullptr;
    AnimatedValue *m_lock = nullptr;
    ShadowBehind *m_shadow = nullptr;
};

namespace ModePanelParts {

// Adds the card of a catalogue row that has one at the end of `column` and of `cards`, of
// the kind of its page; a tap on it reports its index in `cards` to `onTap`.
void addModelCard(QVBoxLayout *column, QList<SidebarModelCard *> &cards, const ModelEntry &model,
                  std::function<void(int index)> onTap);

// `card` when a tap on it may select it (the lock as it was last drawn decides); null,
// after the locked toast over `context` naming the card's model, otherwise.
const SidebarModelCard *usableOnTap(const SidebarModelCard *card, QWidget *context);

} // namespace ModePanelParts
