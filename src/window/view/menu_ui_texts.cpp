/*
 * Words the menu in French, English, German and Norwegian, in that order. The menu picks one
 * string per entry and shows it as it stands, with no placeholders to fill. Clickable labels also
 * serve the toolkit as identifiers, so entries of the same menu need wording that differs within
 * each language.
 */
#include "window/view/menu_ui_texts.hpp"

namespace app::view::menu_ui_texts {

// Shown only while the entry is enabled; otherwise the reason for the refusal takes its place as
// the hover text.
const i18n::Texts LOAD_CONFIG_HINT = {
    "Charge un fichier Config.xml de Hypex Filter Design à la place de la configuration du modèle.",
    "Load a Hypex Filter Design Config.xml file instead of the model's configuration.",
    "Lädt eine Config.xml-Datei von Hypex Filter Design anstelle der Konfiguration des Modells.",
    "Last inn en Config.xml-fil fra Hypex Filter Design i stedet for modellens konfigurasjon."};
// Title of a submenu that is drawn only when at least one model is offered.
const i18n::Texts NAME_AMPLIFIERS = {
    "Nommer les amplis",
    "Name the amplifiers",
    "Verstärker benennen",
    "Navngi forsterkerne"};
// Also passed on as the file dialog's title, so it has to make sense away from the menu.
const i18n::Texts TEST_PROFILE = {
    "Profil de test…",
    "Test profile…",
    "Testprofil…",
    "Testprofil…"};
// Adjacent literals join into one string: the space before each inner closing quote keeps two
// words apart, and a comma between the halves would shift the later languages by one place.
const i18n::Texts TEST_PROFILE_HINT = {
    "Charge un fichier de profil produit (product.toml) à la place du profil intégré du même produit, au prochain " "démarrage, pour l’ajuster. Un profil invalide est refusé.",
    "Loads a product profile file (product.toml) in place of the built-in profile of the same product, at the next " "start, to tune it. An invalid profile is refused.",
    "Lädt beim nächsten Start eine Produktprofil-Datei (product.toml) anstelle des eingebauten Profils desselben " "Produkts, um es abzustimmen. Ein ungültiges Profil wird abgelehnt.",
    "Laster en produktprofilfil (product.toml) i stedet for den innebygde profilen for samme produkt, ved neste " "oppstart, for å justere den. En ugyldig profil avvises."};
const i18n::Texts REMOVE_TEST_PROFILES = {
    "Retirer les profils de test",
    "Remove the test profiles",
    "Testprofile entfernen",
    "Fjern testprofilene"};
const i18n::Texts THEME = {
    "Thème",
    "Theme",
    "Design",
    "Tema"};
// Three languages share a spelling, yet each keeps its own place because the choice goes by
// position.
const i18n::Texts THEME_SYSTEM = {
    "Système",
    "System",
    "System",
    "System"};
const i18n::Texts THEME_LIGHT = {
    "Clair",
    "Light",
    "Hell",
    "Lyst"};
const i18n::Texts THEME_DARK = {
    "Sombre",
    "Dark",
    "Dunkel",
    "Mørkt"};
const i18n::Texts DEMO_MODE = {
    "Mode démo (enceintes simulées)",
    "Demo mode (simulated speakers)",
    "Demomodus (simulierte Lautsprecher)",
    "Demomodus (simulerte høyttalere)"};
// In administrator mode this entry is ticked and greyed out, whatever the saved setting says.
const i18n::Texts EXPERT_MODE = {
    "Mode expert",
    "Expert mode",
    "Expertenmodus",
    "Ekspertmodus"};
const i18n::Texts EXPERT_MODE_HINT = {
    "Mesure\u00a0: bouclage électrique, une enceinte à la fois.",
    "Measurement: electrical loopback, one speaker at a time.",
    "Messung: elektrische Schleife, ein Lautsprecher nach dem anderen.",
    "Måling: elektrisk sløyfe, én høyttaler om gangen."};
// The menu draws this label disabled; when the devices give a base refusal, that becomes its hover
// text.
const i18n::Texts FACTORY_SETTINGS = {
    "Réglages d’usine des amplis…",
    "Factory settings of the amplifiers…",
    "Werkseinstellungen der Verstärker…",
    "Fabrikkinnstillinger for forsterkerne…"};
// This is the entry that opens Window::FactorySettings, not the similarly named one above.
const i18n::Texts ORIGINAL_SETTINGS = {
    "Revenir aux réglages d’origine…",
    "Back to the original settings…",
    "Zurück zu den ursprünglichen Einstellungen…",
    "Tilbake til de opprinnelige innstillingene…"};
// Offered only when the actions report that updates can be checked.
const i18n::Texts CHECK_UPDATES = {
    "Rechercher des mises à jour",
    "Check for updates",
    "Nach Aktualisierungen suchen",
    "Se etter oppdateringer"};
const i18n::Texts SEND_DIAGNOSTIC = {
    "Envoyer un diagnostic des amplis…",
    "Send a diagnostic of the amplifiers…",
    "Diagnose der Verstärker senden…",
    "Send en diagnose av forsterkerne…"};
const i18n::Texts SYSTEMS = {
    "Systèmes…",
    "Systems…",
    "Systeme…",
    "Systemer…"};
const i18n::Texts DOCUMENTATION = {
    "Documentation",
    "Documentation",
    "Dokumentation",
    "Dokumentasjon"};
const i18n::Texts ABOUT = {
    "À propos",
    "About",
    "Über",
    "Om"};

}  // namespace app::view::menu_ui_texts
