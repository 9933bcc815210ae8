#pragma once

#include <QList>
#include <QStringList>

#include "models/image_template.h"

// The built-in image prompt templates, their category chips and the gallery's filter.

// The nine templates, in gallery order.
const QList<ImageTemplate> &imageTemplateCatalog();
// The chip labels, "All" first.
const QStringList &imageTemplateCategories();

// The templates of `templates` in the category ("All": every one) whose title, prompt,
// description, model name or any tag contains `query` (already trimmed), ignoring case.
QList<ImageTemplate> filterImageTemplates(const QList<ImageTemplate> &templates, const QString &category,
                                          const QString &query);

// The gradient drawn for a template that brings fewer than two colours of its own.
QList<quint32> templateFallbackGradient();
