#pragma once

// The actions of a project's menu, in menu order.
enum class ProjectAction { share, rename, pin, archive, delete_, moveToProject };
