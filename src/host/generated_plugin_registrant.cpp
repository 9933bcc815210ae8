#include "generated_plugin_registrant.h"

#include "file_picker_plugin.h"
#include "plugin_registrar.h"
#include "secure_storage_plugin.h"

void RegisterGeneratedPlugins(PluginRegistry *registry)
{
    FilePickerPlugin::registerWithRegistrar(registry->registrarForPlugin(FilePickerPlugin::registrationKey));
    SecureStoragePlugin::registerWithRegistrar(
        registry->registrarForPlugin(SecureStoragePlugin::registrationKey));
}
