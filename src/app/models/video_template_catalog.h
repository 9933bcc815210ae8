#pragma once

#include <QList>
#include <QStringList>

#include "models/video_template.h"

// The built-in video prompt templates, their category chips and the gallery's filter.

// The nine templates, in gallery order.
const QList<VideoTemplate> &videoTemplateCatalog();
// The chip labels, "All" first.
const QStringList &videoTemplateCategories();

// The templates of `templates` in the category ("All": every one) whose title, prompt,
// camera motion or any tag contains `query` (already trimmed), ignoring case.
QList<VideoTemplate> filterVideoTemplates(const QList<VideoTemplate> &templates, const QString &category,
                                          const QString &query);
