// The row of save and publish chips under a completed result.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "widgets/common/cached_painting.h"

class BubbleActions;
class CircularProgressIndicator;
class QLabel;

// One chip: an icon (or a small progress ring while busy) and a text. A chip without an
// action takes no clicks and stays out of the Tab order. The chip and its texts are painted
// through kept pictures: a scroll repaints every chip in view.
class ActionChip : public CachedPainting<QPushButton>
{
    Q_OBJECT
public:
    explicit ActionChip(const QString &name, QWidget *parent = nullptr);

    // `tone` picks the look in the style sheet.
    void setState(const QString &tone, const QString &icon, const QString &text, const QString &tooltip,
                  bool actionable, bool busy = false);

    QString chipText() const;
    QString tone() const { return property("tone").toString(); }
    bool isActionable() const { return m_actionable; }
    bool isBusy() const { return m_busy; }

protected:
    QString paintingKey() const override;
    void paintPicture(QPainter &painter) override;

private:
    QLabel *m_icon = nullptr;
    CircularProgressIndicator *m_spinner = nullptr;
    QLabel *m_text = nullptr;
    bool m_actionable = false;
    bool m_busy = false;
};

// The save chip ("saveChip") and the publish chip ("publishChip"), centred; they follow
// the actions' changed() signal.
class BubbleActionRow : public QWidget
{
    Q_OBJECT
public:
    BubbleActionRow(BubbleActions *actions, QWidget *parent = nullptr);

    ActionChip *saveChip() const { return m_save; }
    ActionChip *publishChip() const { return m_publish; }

    // Reads the record and the saving flag again.
    void refresh();
    // Follows other actions (those of the record its bubble took over) from now on.
    void setActions(BubbleActions *actions);
    BubbleActions *actions() const;

private:
    void saveClicked();
    void publishClicked();

    QPointer<BubbleActions> m_actions;
    ActionChip *m_save = nullptr;
    ActionChip *m_publish = nullptr;
};
