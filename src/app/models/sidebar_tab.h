#pragma once

// The workspace's selected tab: what the side panel and the work area show.
enum class SidebarTab { history, voice, video, image, enhancer, cloud, library };
