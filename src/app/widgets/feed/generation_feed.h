#pragma once

#include <QWidget>

class HomeController;

// The creations feed of the current project: one result bubble per generation in feed
// order, kept by generation id and updated in place when the workspace reloads.
class GenerationFeed : public QWidget
{
    Q_OBJECT
public:
    explicit GenerationFeed(HomeController *controller, QWidget *parent = nullptr);
    ~GenerationFeed() override;

private:
    HomeController *m_controller = nullptr;
};
