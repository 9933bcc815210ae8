#pragma once

#include <QFrame>
#include <QString>

#include <functional>

#include "models/image_template.h"
#include "models/video_template.h"

class AnimatedValue;
class ClampedText;
class QLabel;
class QPushButton;
class ShadowBehind;
class SilentVideoPreviewPlayer;

// One template of the image or the video page of the side panel: an artwork header (image)
// or the silent preview (video), the description, tags, the settings strip and the
// full-width button whose text and fill follow whether the template is selected and its
// model downloaded. Both states are set from outside and change the card in place; the
// card and its button report taps to `onTap`. The card paints its outline (accent 2 wide
// with a soft accent shadow when selected, faint red when locked) itself and moves it to
// a new state over changeMs.
class SidebarTemplateCard : public QFrame
{
    Q_OBJECT
public:
    SidebarTemplateCard(ImageTemplate template_, std::function<void()> onTap, QWidget *parent = nullptr);
    SidebarTemplateCard(VideoTemplate template_, std::function<void()> onTap, QWidget *parent = nullptr);

    static constexpr int changeMs = 200;
    // 0 not selected, 1 selected: the outline and the shadow between the two.
    AnimatedValue *highlight() const { return m_highlight; }
    // 0 downloaded, 1 locked: the faint red outline.
    AnimatedValue *lock() const { return m_lock; }

    QString templateId() const { return m_id; }
    QString modelName() const { return m_modelName; }
    QString category() const { return m_category; }
    void setState(bool selected, bool downloaded);
    bool isSelected() const { return m_selected; }
    bool isDownloaded() const { return m_downloaded; }
    QPushButton *button() const { return m_button; }
    // The button's whole label (it shows cut with an ellipsis where the card is narrow).
    const QString &buttonText() const { return m_buttonLabel; }
    // The header's "NOT DOWNLOADED" badge.
    QLabel *notDownloadedBadge() const { return m_notDownloaded; }
    SilentVideoPreviewPlayer *preview() const { return m_preview; }
    QString settingsText() const;

    // The button's label for a state: "Selected (Ready to Generate)", "Load Template into
    // Prompt" or "Locked (<model> Not Downloaded)".
    static QString buttonLabel(bool selected, bool downloaded, const QString &modelName);
    // The shortest decimal of a real that keeps one digit after the point ("1.0", "0.75").
    static QString shortestDecimal(double value);
    // The info toast of a tap on a template whose model is not on disk.
    static QString lockedToast(const QString &modelName);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void common(const QString &title);
    void fitButtonText();
    void addBody(const QString &description, const QStringList &tags, const QString &left, const QString &right,
                 bool tryOnBadge, const QString &badgeText, bool lockedBadgeInBody);

    QString m_id;
    QString m_modelName;
    QString m_category;
    std::function<void()> m_onTap;
    bool m_selected = false;
    bool m_downloaded = false;
    bool m_stateSet = false;
    bool m_pressed = false;
    QLabel *m_notDownloaded = nullptr;
    QLabel *m_left = nullptr;
    QLabel *m_right = nullptr;
    QPushButton *m_button = nullptr;
    QString m_buttonLabel;
    SilentVideoPreviewPlayer *m_preview = nullptr;
    AnimatedValue *m_highlight = nullptr;
    AnimatedValue *m_lock = nullptr;
    ShadowBehind *m_shadow = nullptr;
};
