/*
 * Gets a registrar for each plug-in under its own key and lets the plug-in attach its handlers;
 * `registry` must not be null.
 */
#include "host/generated_plugin_registrant.h"

#include "host/file_picker_plugin.h"
#include "host/plugin_registrar.h"
#include "host/secure_storage_plugin.h"

void RegisterGeneratedPlugins(PluginRegistry *registry)
{
    FilePickerPlugin::registerWithRegistrar(registry->registrarForPlugin(FilePickerPlugin::registrationKey));
    SecureStoragePlugin::registerWithRegistrar(registry->registrarForPlugin(SecureStoragePlugin::registrationKey));
}
