#pragma once

#include <QString>

struct ImageTemplate;
struct VideoTemplate;

// The workspace's notice texts for a template that was loaded into the composer or that
// started a project.
namespace TemplateNotice {

// A decimal in its shortest form that always shows a point: 3.5 → "3.5", 4 → "4.0",
// 0.75 → "0.75".
QString decimal(double value);

// "(CFG: 3.5, Steps: 30, Strength: 0.75)".
QString settings(double cfg, int steps, double strength);

// "Loaded …" (or "Created …" for a project started from it): the attachment guidance of
// a try-on template, else its settings and "Ready to generate!".
QString forImage(const ImageTemplate &imageTemplate, bool created);
// The same for a video template; the guidance when it needs an attachment.
QString forVideo(const VideoTemplate &videoTemplate, bool created);

} // namespace TemplateNotice
