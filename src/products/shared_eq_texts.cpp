/*
 * Defines the refusal in French, English, German and Norwegian, each text with one {} for the
 * reason.
 */
#include "products/shared_eq_texts.hpp"

namespace shared_eq::shared_eq_texts {

const i18n::Texts UNREADABLE_IMPULSE = {"Réponse impulsionnelle illisible ({})", "Unreadable impulse response ({})",
                                        "Unlesbare Impulsantwort ({})", "Uleselig impulsrespons ({})"};

}  // namespace shared_eq::shared_eq_texts
