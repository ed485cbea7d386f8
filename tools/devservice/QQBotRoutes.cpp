// The QQ open platform's bot page and the WeChat plugin archive.
//
// The bot page shows nothing secret until the user presses a button; then it shows one bot's
// AppID and AppSecret in its rendered text, and another bot's only in its markup (a script
// object the page keeps), so both kinds of detection can be tried. "?reveal=text" or
// "?reveal=markup" reveals one of them at load, for pages that embed it in frames.
#include "DevService.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace devservice {

namespace {

// Both pairs are put into the page's script as quoted string literals, so a value here must not
// hold a quote or a backslash. This pair becomes visible, labelled text when revealText runs.
constexpr const char* textAppId = "1029384756";
constexpr const char* textAppSecret = "Kv7mQ2xZ9pLr4TnB8wYc3HsD6fGj1UaE";
// Both values differ from the pair above, so a test can tell from what was detected whether it
// came from the rendered text or from the added script object.
constexpr const char* markupAppId = "2233445566";
constexpr const char* markupAppSecret = "MarkupOnlySecret0123456789abcdef";

// Fills the five placeholders in one call. The property names are joined from two halves ('app'
// and 'Id'), so the whole names first stand in the document when revealMarkup adds its JSON
// element, which browsers neither run nor show. Only "text" and "markup" are passed on to the
// script; for other values it gets an empty string and the page waits for a click.
QString botPage(const std::string& reveal) {
    return QStringLiteral(R"html(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>QQ 开放平台 · OpenClaw 机器人</title>
<style>
  body { font-family: sans-serif; margin: 32px; color: #1c1c1e; }
  .card { border: 1px solid #ddd; border-radius: 8px; padding: 16px; margin-top: 16px; }
  button { padding: 8px 16px; margin-right: 8px; }
  code { font-size: 14px; }
</style>
</head>
<body>
<h2>创建 OpenClaw 机器人</h2>
<p>登录后点击下方按钮创建机器人，页面将显示机器人的凭证。</p>
<button id="reveal-text">创建机器人并显示凭证</button>
<button id="reveal-markup">创建机器人（仅写入页面数据）</button>
<div id="result"></div>
<script>
  var bot = { id: '%1', secret: '%2' };
  var hidden = { id: '%3', secret: '%4' };
  function revealText() {
    var card = document.createElement('div');
    card.className = 'card';
    // The page's source never holds a label next to its value, so only what is revealed counts.
    card.innerHTML = '<p>AppID: <code>' + bot.id + '</code></p><p>AppSecret: <code>' + bot.secret + '</code></p>';
    document.getElementById('result').appendChild(card);
  }
  function revealMarkup() {
    var data = document.createElement('script');
    data.type = 'application/json';
    data.id = 'bot-config';
    var config = {};
    config['app' + 'Id'] = hidden.id;
    config['app' + 'Secret'] = hidden.secret;
    data.textContent = JSON.stringify(config);
    document.getElementById('result').appendChild(data);
    var note = document.createElement('p');
    note.textContent = '机器人已创建。';
    document.getElementById('result').appendChild(note);
  }
  document.getElementById('reveal-text').addEventListener('click', revealText);
  document.getElementById('reveal-markup').addEventListener('click', revealMarkup);
  var reveal = '%5';
  if (reveal === 'text') revealText();
  if (reveal === 'markup') revealMarkup();
</script>
</body>
</html>
)html")
        .arg(QLatin1String(textAppId), QLatin1String(textAppSecret), QLatin1String(markupAppId),
             QLatin1String(markupAppSecret),
             reveal == "text" || reveal == "markup" ? QString::fromStdString(reveal) : QString());
}

// The CRC-32 that zip uses, in its reflected form: the register starts as all ones and is inverted
// at the end. The text "123456789" gives 0xCBF43926; empty data gives 0, as the two inversions
// cancel out.
uint32_t crc32(const QByteArray& data) {
    // Built on the first call and kept for later ones. Entry i is the byte i after eight one-bit
    // steps (entry 1 is 0x77073096), which lets the loop below take a whole byte at a time.
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (const char byte : data)
        c = table[(c ^ uint8_t(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Zip fields are little-endian on every host, so the low byte goes first: 20 is written as 14 00
// in hex.
void put16(QByteArray& out, uint16_t v) {
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

// Low half first, so 0x04034b50 comes out as the bytes 50 4b 03 04, the "PK" mark that opens a zip
// entry.
void put32(QByteArray& out, uint32_t v) {
    put16(out, uint16_t(v & 0xFFFF));
    put16(out, uint16_t(v >> 16));
}

// A zip archive of stored (uncompressed) files.
QByteArray storedZip(const std::vector<std::pair<QByteArray, QByteArray>>& files) {
    QByteArray archive;
    QByteArray directory;
    for (const auto& [name, content] : files) {
        // Taken before the local header is appended, because the central record must point at that
        // header. For the two plugin files the offsets are 0 and 126: a 30-byte header, a 28-byte
        // name and 68 bytes of content come before the second.
        const uint32_t offset = uint32_t(archive.size());
        const uint32_t crc = crc32(content);
        // Writes both kinds of header, which share their middle fields in the same order; the
        // order of the calls is the file format.
        const auto header = [&](QByteArray& out, bool central) {
            put32(out, central ? 0x02014b50u : 0x04034b50u);
            if (central)
                put16(out, 20); // made by
            put16(out, 20);     // needed to extract
            put16(out, 0);      // flags
            put16(out, 0);      // stored
            put16(out, 0);      // time
            // The day is in bits 0-4, the month in bits 5-8 and the years since 1980 above them. A
            // fixed date keeps the archive identical from one request to the next.
            put16(out, 0x21);   // date: 1980-01-01
            put32(out, crc);
            // Compressed size, then original size; they are equal because the content is stored as
            // it is.
            put32(out, uint32_t(content.size()));
            put32(out, uint32_t(content.size()));
            put16(out, uint16_t(name.size()));
            put16(out, 0); // extra
            if (central) {
                put16(out, 0);          // comment
                put16(out, 0);          // disk
                put16(out, 0);          // internal attributes
                put32(out, 0x81A40000); // external attributes: regular file, 0644
                put32(out, offset);
            }
            out.append(name);
        };
        header(archive, false);
        archive.append(content);
        header(directory, true);
    }
    // Must be read before the directory is appended, as the end record gives the position where
    // the directory starts.
    const uint32_t directoryOffset = uint32_t(archive.size());
    archive.append(directory);
    put32(archive, 0x06054b50u);
    put16(archive, 0);
    put16(archive, 0);
    // Entries on this disk, then entries in total; the same number for an archive in one part.
    put16(archive, uint16_t(files.size()));
    put16(archive, uint16_t(files.size()));
    put32(archive, uint32_t(directory.size()));
    put32(archive, directoryOffset);
    put16(archive, 0);
    return archive;
}

} // namespace

void registerQQBotRoutes(DevService& service) {
    service.route("GET", "/qqbot/openclaw/index.html",
                  [](const httplib::Request& request, httplib::Response& response) {
                      const std::string reveal =
                          request.has_param("reveal") ? request.get_param_value("reveal") : std::string();
                      response.set_content(botPage(reveal).toStdString(), "text/html; charset=utf-8");
                  });

    // No token needed: the connection sheet downloads it with curl.
    service.route("GET", "/api/v1/software/files/weixin/download",
                  [](const httplib::Request&, httplib::Response& response) {
                      const QByteArray archive = storedZip({
                          {"openclaw-weixin/package.json",
                           R"({"name": "openclaw-weixin", "version": "1.0.0", "main": "index.js"})"
                           "\n"},
                          {"openclaw-weixin/index.js", "module.exports = { id: 'openclaw-weixin' };\n"},
                      });
                      response.set_header("Content-Disposition",
                                          "attachment; filename=\"openclaw-weixin.zip\"");
                      // The copy goes by size, not up to a terminator, so the zero bytes in the
                      // archive are kept.
                      response.set_content(archive.toStdString(), "application/zip");
                  });
}

} // namespace devservice
