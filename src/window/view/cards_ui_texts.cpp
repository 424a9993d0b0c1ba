/*
 * Supplies the fixed wording of the settings cards: presets, volume, muted outputs, products,
 * amplifier sides and subwoofer wiring. Each constant holds its strings by position, in the order
 * French, English, German, Norwegian, so a swapped pair shows the wrong language. Only a comma
 * separates two languages, while literals with no comma between them join into one string; each
 * piece of a split sentence therefore ends with its own space. Including the header matters for
 * linkage: its extern declarations make these namespace-scope constants visible to other source
 * files, where const alone would keep them local to this one.
 */
#include "window/view/cards_ui_texts.hpp"

namespace app::view::cards_ui_texts {

const i18n::Texts PRESET_NOT_BASE = {
    "Ce preset ne contient pas encore la configuration de base dans chaque ampli\u00a0: installez-la avec la mise à " "jour des amplis (menu ☰).",
    "This preset does not hold the base configuration in every amplifier yet: install it with the amplifiers' " "update (☰ menu).",
    "Dieses Preset enthält noch nicht in jedem Verstärker die Basiskonfiguration: Installieren Sie sie mit der " "Aktualisierung der Verstärker (Menü ☰).",
    "Dette presetet har ennå ikke grunnkonfigurasjonen i hver forsterker: installer den med oppdateringen av " "forsterkerne (☰-menyen)."};
const i18n::Texts APPLIES_TO = {
    "S’applique à",
    "Applies to",
    "Gilt für",
    "Gjelder for"};
const i18n::Texts EVERY_PRESET = {
    "Tous les presets",
    "Every preset",
    "Alle Presets",
    "Alle presets"};
// The number of presets is written out as a word in each language, so it does not follow a change
// in that number. The text also states the direction of the copy: from the preset played into the
// others, whose own settings are replaced.
const i18n::Texts EVERY_PRESET_HINT = {
    "Le sub et l’égaliseur sont les mêmes dans les trois presets\u00a0: les réglages du preset joué sont copiés dans les " "autres.",
    "The sub and the equaliser are the same in the three presets: the settings of the preset played are copied " "into the others.",
    "Sub und Equalizer sind in den drei Presets gleich: Die Einstellungen des gespielten Presets werden in die " "anderen kopiert.",
    "Sub og equalizer er like i de tre presetene: innstillingene til presetet som spilles, kopieres til de andre."};
const i18n::Texts THIS_PRESET_ONLY = {
    "Ce preset seulement",
    "This preset only",
    "Nur dieses Preset",
    "Bare dette presetet"};
// Counterpart of EVERY_PRESET_HINT: here nothing is copied, so the presets may differ from one
// another. The two hints should be edited together, since they explain opposite choices.
const i18n::Texts THIS_PRESET_ONLY_HINT = {
    "Le sub et l’égaliseur ne changent que dans le preset joué\u00a0: chaque preset garde les siens.",
    "The sub and the equaliser change only in the preset played: each preset keeps its own.",
    "Sub und Equalizer ändern sich nur im gespielten Preset: Jedes Preset behält seine eigenen.",
    "Sub og equalizer endres bare i presetet som spilles: hvert preset beholder sine egne."};
// French and English happen to be the same word, yet both entries are needed because the position
// decides the language.
const i18n::Texts VOLUME = {
    "Volume",
    "Volume",
    "Lautstärke",
    "Volum"};
// The volume as held, the field's lowest and highest values.
const i18n::Texts VOLUME_HELD_AT = {"Volume ramené à {}\u00a0: il va de {} à {}.", "Volume held at {}: it goes from {} to {}.",
                                    "Lautstärke auf {} gehalten: Sie reicht von {} bis {}.",
                                    "Volum holdt på {}: det går fra {} til {}."};
const i18n::Texts PRODUCTS = {
    "Produits",
    "Products",
    "Produkte",
    "Produkter"};
const i18n::Texts MORE_SETTINGS = {
    "Plus de réglages…",
    "More settings…",
    "Weitere Einstellungen…",
    "Flere innstillinger…"};
// Lists what lies behind the further settings, so it has to follow when a setting is added there
// or taken away.
const i18n::Texts MORE_SETTINGS_HINT = {
    "Identifiants et firmware, entrée, veille et allumage.",
    "IDs and firmware, input, standby and switching on.",
    "Kennungen und Firmware, Eingang, Standby und Einschalten.",
    "ID-er og fastvare, inngang, hvilemodus og påslåing."};
// Says "some", not "all": the wording holds as soon as one part of the outputs is muted, whereas
// UNMUTE_ALL speaks of every output.
const i18n::Texts OUTPUTS_MUTED = {
    "Certaines sorties des amplis sont coupées.",
    "Some outputs of the amplifiers are muted.",
    "Einige Ausgänge der Verstärker sind stummgeschaltet.",
    "Noen utganger på forsterkerne er dempet."};
const i18n::Texts UNMUTE_ALL = {
    "Rétablir toutes les sorties",
    "Unmute every output",
    "Alle Ausgänge einschalten",
    "Slå på alle utganger"};
const i18n::Texts SETTINGS = {
    "Réglages",
    "Settings",
    "Einstellungen",
    "Innstillinger"};
// Tells two things apart: the measurement has ended, but the mute outlasts it. Without the second
// half a user could take the silence for a fault; RESTORE_SOUND words the way out.
const i18n::Texts SOUND_CUT = {
    "Son coupé\u00a0: la mesure a été arrêtée, et les sorties des enceintes restent coupées.",
    "Sound cut: the measurement was stopped, and the speakers' outputs stay muted.",
    "Ton abgeschaltet: Die Messung wurde gestoppt, und die Ausgänge der Lautsprecher bleiben " "stumm.",
    "Lyden kuttet: målingen ble stoppet, og høyttalernes utganger forblir dempet."};
const i18n::Texts RESTORE_SOUND = {
    "Rétablir le son",
    "Restore the sound",
    "Ton wiederherstellen",
    "Gjenopprett lyden"};
const i18n::Texts INPUT = {
    "Entrée",
    "Input",
    "Eingang",
    "Inngang"};
// Opposite of PER_SPEAKER: one set of settings for all places against one for each speaker.
const i18n::Texts SAME_EVERYWHERE = {
    "Mêmes réglages partout",
    "Same settings everywhere",
    "Überall gleiche Einstellungen",
    "Samme innstillinger overalt"};
const i18n::Texts PER_SPEAKER = {
    "Réglage par enceinte",
    "Per-speaker setting",
    "Einstellung pro Lautsprecher",
    "Innstilling per høyttaler"};
const i18n::Texts IDENTIFY_PRODUCTS = {
    "Identifier les produits",
    "Identify the products",
    "Produkte erkennen",
    "Identifiser produktene"};
// The action quoted here is spelled out in each language with that language's own quotation marks,
// so renaming it means changing four strings. The last sentences set the order: sides first,
// measurements afterwards.
const i18n::Texts SAY_SIDE = {
    "Indiquez de quel côté est chaque ampli. «\u00a0Jouer un bruit\u00a0» fait jouer un bruit doux à cet ampli seul, pour " "que vous sachiez lequel c’est. L’autre ampli d’une paire va de lui-même de l’autre côté. Les mesures ne " "commencent qu’ensuite.",
    "Say which side each amplifier is on. \u201cPlay noise\u201d plays a soft noise on that amplifier alone, so that " "you can tell which it is. The other amplifier of a pair goes to the other side by itself. Measurements " "start only then.",
    "Geben Sie an, auf welcher Seite jeder Verstärker steht. „Rauschen abspielen“ spielt ein leises Rauschen " "nur auf diesem Verstärker, damit Sie ihn erkennen. Der andere Verstärker eines Paares kommt von selbst " "auf die andere Seite. Erst dann beginnen die Messungen.",
    "Angi hvilken side hver forsterker står på. «Spill støy» spiller en svak støy på den forsterkeren alene, " "så du kan høre hvilken det er. Den andre forsterkeren i et par går av seg selv til den andre siden. " "Målingene starter først da."};
// "The first choice" refers to a position, so the advice is right only while the option it means
// is listed first. Reordering the choices calls for rewording this hint.
const i18n::Texts MONO_HINT = {
    "En mono\u00a0: les subs sont branchés sur la sortie sub d’un préampli, ou reçoivent tous les deux canaux. Ils jouent " "alors avec les deux enceintes et ont le même égaliseur. Dans le doute, gardez le premier choix\u00a0: la mesure " "finale dit quand le grave ne correspond pas.",
    "In mono: the subs are plugged into a preamplifier's sub output, or all take both channels. They then play with " "both speakers and get the same equaliser. If in doubt, keep the first choice: the final measurement tells when " "the bass does not match.",
    "In Mono: Die Subs hängen am Sub-Ausgang eines Vorverstärkers oder erhalten alle beide Kanäle. Sie spielen dann " "mit beiden Lautsprechern und bekommen denselben Equalizer. Im Zweifel die erste Wahl behalten: Die " "Abschlussmessung zeigt, wenn der Bass nicht passt.",
    "I mono: subene er koblet til sub-utgangen på en forforsterker, eller alle får begge kanalene. De spiller da med " "begge høyttalerne og får samme equalizer. Er du i tvil, behold det første valget: sluttmålingen viser når " "bassen ikke stemmer."};
const i18n::Texts SUBS_STEREO = {
    "Subwoofers branchés en stéréo",
    "Subwoofers connected in stereo",
    "Subwoofer in Stereo angeschlossen",
    "Subwoofere koblet i stereo"};
const i18n::Texts SUBS_MONO = {
    "Subwoofers branchés en mono",
    "Subwoofers connected in mono",
    "Subwoofer in Mono angeschlossen",
    "Subwoofere koblet i mono"};
// Differs from NO_IDENTIFICATION_NOISE: here no identification is offered and the side is set by
// hand.
const i18n::Texts FIRMWARE_NOT_VALIDATED = {
    "Firmware pas encore validé\u00a0: pas de bruit d’identification. Réglez son côté à la main.",
    "Firmware not validated yet: no identification noise. Set its side by hand.",
    "Firmware noch nicht freigegeben: kein Erkennungsrauschen. Seite von Hand festlegen.",
    "Fastvaren er ikke validert ennå: ingen identifiseringsstøy. Angi siden for hånd."};
// Here the amplifier can still be told apart, but by silence instead of noise, which is heard only
// if music is already playing; hence the request to play some.
const i18n::Texts NO_IDENTIFICATION_NOISE = {
    "Le firmware de cet ampli n’a pas de bruit d’identification\u00a0: il se tait quelques secondes. Jouez de la musique " "pour entendre quelle enceinte s’arrête.",
    "This amplifier's firmware has no identification noise: it goes quiet for a few seconds. Play some music to " "hear which speaker stops.",
    "Die Firmware dieses Verstärkers hat kein Erkennungsrauschen: Er verstummt für einige Sekunden. Spielen Sie " "Musik, um zu hören, welcher Lautsprecher verstummt.",
    "Fastvaren til denne forsterkeren har ingen identifiseringsstøy: den blir stille i noen sekunder. Spill musikk " "for å høre hvilken høyttaler som stopper."};
// Starts in lower case in all four languages, as a fragment to be read after other words, unlike
// LEFT and RIGHT, which are capitalised to stand alone.
const i18n::Texts BOTH_SIDES = {
    "pour les deux côtés",
    "for both sides",
    "für beide Seiten",
    "for begge sider"};
const i18n::Texts LEFT = {
    "Gauche",
    "Left",
    "Links",
    "Venstre"};
const i18n::Texts RIGHT = {
    "Droite",
    "Right",
    "Rechts",
    "Høyre"};

}  // namespace app::view::cards_ui_texts
