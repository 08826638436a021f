/*
 * Keeps the wireless settings the router last accepted for the life of the process, turns that
 * record into Wi-Fi join text, and draws any text as a QR code image with libqrencode.
 * RecordAcceptedWireless writes the record that AcceptedWirelessNetwork reads; the join text can
 * then be passed to RenderQrCode.
 */
#include "steps/JoinCode.h"

#include <algorithm>
#include <memory>
#include <qrencode.h>

namespace quvo {
namespace {

// The white border's width in modules on each side, so a symbol 21 modules wide is laid out on 29.
constexpr int kQuietModules = 4;

std::optional<AcceptedWireless>& Accepted() {
    // A function-local static, so the record starts empty on first use and lasts until the process
    // ends.
    static std::optional<AcceptedWireless> accepted;
    return accepted;
}

void AppendEscaped(std::string& out, std::string_view value) {
    // Each special character gets one backslash before it, so the SSID a;b becomes a\;b.
    for (char c : value) {
        if (c == '\\' || c == ';' || c == ',' || c == ':' || c == '"')
            out += '\\';
        out += c;
    }
}

struct QrFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

} // namespace

void RecordAcceptedWireless(const WirelessSettings& sent, bool accepted) {
    if (accepted)
        Accepted() = AcceptedWireless{sent.ssid, sent.securityIndex, sent.key};
    else
        Accepted().reset();
}

const std::optional<AcceptedWireless>& AcceptedWirelessNetwork() {
    return Accepted();
}

std::string WifiJoinText(const AcceptedWireless& network) {
    const char* type = network.securityIndex == 1   ? "WEP"
                       : network.securityIndex == 2 ? "WPA"
                                                    : "nopass";
    std::string text = "WIFI:T:";
    text += type;
    text += ";S:";
    AppendEscaped(text, network.ssid);
    text += ';';
    if (network.securityIndex == 1 || network.securityIndex == 2) {
        text += "P:";
        AppendEscaped(text, network.key);
        text += ';';
    }
    // This closes the whole record and gives the ending ;; after the last field.
    text += ';';
    return text;
}

QImage RenderQrCode(std::string_view text, int maxSide) {
    // The encoder reads a NUL-terminated string: a text with a NUL in it is refused whole
    // rather than cut.
    if (text.empty() || text.find('\0') != std::string_view::npos)
        return {};
    const std::string data(text);
    const std::unique_ptr<QRcode, QrFree> code(
        QRcode_encodeString(data.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
    if (!code)
        return {};
    const int modules = code->width + 2 * kQuietModules;
    // Integer division picks the largest whole pixel size per module. A 25-module symbol is 33
    // wide with its border, so a maxSide of 200 gives 6 pixels and a 198-pixel image. Any maxSide
    // below 33 gives 0 and a null image.
    const int module = maxSide / modules;
    if (module < 1)
        return {};

    QImage image(modules * module, modules * module, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Bit 0 of each byte: the module is dark.
            if ((code->data[y * code->width + x] & 1) == 0)
                continue;
            const int left = (x + kQuietModules) * module;
            const int top = (y + kQuietModules) * module;
            for (int row = top; row < top + module; ++row) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
                std::fill(line + left, line + left + module, black);
            }
        }
    }
    return image;
}

} // namespace quvo
