/*
 * Titles of the systems window's save and open dialogs, in one language order.
 */
#include "window/ui/modal_actions_texts.hpp"

namespace app::ui::modal_actions_texts {

const i18n::Texts EXPORT = {"Exporter", "Export", "Exportieren", "Eksporter"};
const i18n::Texts IMPORT = {"Importer", "Import", "Importieren", "Importer"};

}  // namespace app::ui::modal_actions_texts
