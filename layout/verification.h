// The verification footer of documents that carry UYAP verification data: a
// one-line sentence naming the citizen portal and the web identifier at the
// foot of every page, a rule above it, and a QR Code of the verification
// address in the bottom-right corner. Also supplies the watermark text.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "layout/options.h"
#include "layout/result.h"
#include "udf-model/document.h"

namespace layout {

// Addresses of the two outside services the footer names. Layout only quotes
// them in text and QR payloads; nothing here or in its tests contacts them.
struct VerificationSettings {
  // Quoted in the sentence; plain HTTP, as printed on court documents.
  std::string citizen_portal = "http://vatandas.uyap.gov.tr";
  // The verification code is appended to this; HTTPS, ends in "/".
  std::string verification_portal = "https://vatandas.uyap.gov.tr/dokuman-dogrulama/";
};

// Sentence runs: fixed texts, families and sizes.
inline constexpr std::string_view kVerificationLead = "UYAP Bilişim Sistemindeki bu dokümana ";
inline constexpr std::string_view kVerificationMiddle = " adresinden  ";
inline constexpr std::string_view kVerificationTail = "  ile erişebilirsiniz.";
inline constexpr std::string_view kVerificationTextFamily = "Times New Roman";
inline constexpr std::string_view kVerificationIdFamily = "Consolas";
inline constexpr float kVerificationTextSize = 7.0f;
inline constexpr float kVerificationIdSize = 10.0f;

// Geometry of the QR box for a symbol of `modules` modules per side on a page
// `page_width` by `page_height`: the box sits on the bottom edge, inset from
// the right edge by 1.7 % of the page width.
struct QrBox {
  int64_t box = 0;    // side of the white square, whole points
  int64_t module = 0; // side of one module
  int64_t pad = 0;    // quiet zone left and above the modules
  float x = 0, y = 0; // top-left corner of the box
};
QrBox qr_box_geometry(std::size_t modules, float page_width, float page_height);

// The QR payload for a verification code: the code itself when it begins
// with "http" (ASCII case ignored), else the portal address and the code.
std::string verification_payload(std::string_view code, const VerificationSettings& settings);

// Appends the sentence, its rule and the QR Code to every page and returns
// the watermark text (the document's "uyapsicil" property). Call only when
// LayoutOptions::verification_footer is set; without it there is no
// watermark and the pages stay as they are.
std::optional<std::string> add_verification_footer(std::span<Page> pages, float page_width,
                                                   float page_height,
                                                   const udf_model::Document& document,
                                                   FontResolver& resolver,
                                                   const VerificationSettings& settings = {});

} // namespace layout
