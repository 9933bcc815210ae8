#pragma once

class PluginRegistry;

// Registers the host's plug-ins with the registry, in this order: the file picker,
// then the secure storage.
void RegisterGeneratedPlugins(PluginRegistry *registry);
