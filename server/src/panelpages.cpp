/*
 * Builds the admin panel's HTML pages and its style sheet as UTF-8 byte arrays. Every page ends in
 * document(), which wraps a body in the shared head and links /admin/style.css. Signed-in pages
 * first pass through framed(), which adds the header bar with section links and a sign-out form.
 * Text taken from users or records goes through Html::escape before it is placed in markup. Every
 * form that posts carries the CSRF token as a hidden _csrf field. The style sheet takes its
 * colours from the program's light and dark palettes as CSS custom properties, which the fixed
 * rules only refer to by name.
 */
#include "panelpages.h"

#include "html.h"
#include "usagechart.h"

#include <contrast.h>
#include <palette.h>

#include <QDate>
#include <QDateTime>

using Html::escape;

namespace {

// The emblem of the program: a rounded square with the primary-to-secondary gradient and
// the layers glyph in white.
const QString logo =
    u"<svg class=\"logo\" viewBox=\"0 0 32 32\" width=\"36\" height=\"36\" aria-hidden=\"true\">"
    "<defs><linearGradient id=\"logo-gradient\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">"
    "<stop offset=\"0\" class=\"logo-from\"/><stop offset=\"1\" class=\"logo-to\"/>"
    "</linearGradient></defs>"
    "<rect width=\"32\" height=\"32\" rx=\"9\" fill=\"url(#logo-gradient)\"/>"
    "<g transform=\"translate(6.08 6.08) scale(0.8267)\" fill=\"#fff\">"
    "<path d=\"M11.99 18.54l-7.37-5.73L3 14.07l9 7 9-7-1.63-1.27-7.38 5.74zM12 16l7.36-5.73L21 "
    "9l-9-7-9 7 1.63 1.27L12 16z\"/></g></svg>"_qs;

QString csrfField(const QString &csrf)
{
    // The token is escaped so that any quote or angle bracket in it cannot end the value attribute
    // early.
    return u"<input type=\"hidden\" name=\"_csrf\" value=\"%1\">"_qs.arg(escape(csrf));
}

QString notices(const QList<PanelPages::Notice> &list)
{
    // An empty list yields an empty string, so callers can always append the result.
    QString out;
    for (const PanelPages::Notice &notice : list) {
        // Success maps to class ok with role status; Error maps to class error and any other kind
        // to warn, both with role alert. Only successes are therefore announced politely by screen
        // readers; warnings and errors interrupt.
        const char *kind = notice.kind == PanelPages::Notice::Kind::Success ? "ok"
                           : notice.kind == PanelPages::Notice::Kind::Error ? "error"
                                                                            : "warn";
        out += u"<p class=\"notice %1\" role=\"%2\">%3</p>"_qs.arg(
            QLatin1String(kind),
            notice.kind == PanelPages::Notice::Kind::Success ? u"status"_qs : u"alert"_qs,
            escape(notice.text));
    }
    return out;
}

QByteArray document(const QString &title, const QString &bodyClass, const QString &body)
{
    // Only the title is escaped here. bodyClass and body are inserted as given, so callers pass a
    // literal class name and markup they have already escaped.
    return (u"<!DOCTYPE html>\n<html lang=\"tr\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
            "<meta name=\"color-scheme\" content=\"light dark\">"
            "<title>%1 — Zemvista yönetim</title>"
            "<link rel=\"stylesheet\" href=\"/admin/style.css\"><link rel=\"icon\" href=\"data:,\">"
            "</head><body class=\"%2\">%3</body></html>\n"_qs.arg(escape(title), bodyClass, body))
        .toUtf8();
}

QByteArray framed(const PanelPages::Frame &frame, const QString &content)
{
    // The brand block is the same markup that login() and message() place on their standalone
    // cards.
    QString header = u"<header class=\"bar\"><div class=\"brand\">"_qs + logo +
                     u"<div><strong>Zemvista</strong><small>Yönetim paneli</small></div></div>"_qs;
    // Navigation is optional so that a page can show the bar without section links. The entry
    // whose key equals frame.section gets aria-current=page, which the style sheet uses to
    // highlight it. A section outside these three highlights nothing.
    if (frame.navigation) {
        header += u"<nav aria-label=\"Bölümler\">"_qs;
        const QList<std::pair<QString, QString>> entries = {{u"users"_qs, u"Kullanıcılar"_qs},
                                                            {u"usage"_qs, u"Kullanım"_qs},
                                                            {u"password"_qs, u"Şifrem"_qs}};
        for (const auto &[section, label] : entries) {
            header += u"<a href=\"/admin/%1\"%2>%3</a>"_qs.arg(
                section, section == frame.section ? u" aria-current=\"page\""_qs : QString(),
                label);
        }
        header += u"</nav>"_qs;
    }
    // The sign-out form is present on every framed page, whether or not navigation is. It is a
    // POST carrying the CSRF token rather than a link, and the admin's name is escaped before
    // display.
    header += u"<form class=\"signout\" method=\"post\" action=\"/admin/logout\">"_qs +
              csrfField(frame.csrf) +
              u"<span class=\"who\">%1</span><button class=\"text\" type=\"submit\">Çıkış yap"
              "</button></form></header>"_qs.arg(escape(frame.adminName));
    return document(frame.title, u"panel"_qs,
                    header + u"<main id=\"main\">"_qs + content + u"</main>"_qs);
}

QString dateTime(const std::optional<qint64> &ms)
{
    // A missing timestamp shows as a dash. Otherwise the milliseconds since the epoch are
    // converted with QDateTime's default local time and printed day first with a 24-hour clock.
    if (!ms)
        return u"—"_qs;
    return QDateTime::fromMSecsSinceEpoch(*ms).toString(u"dd.MM.yyyy HH:mm"_qs);
}

QString stat(const QString &label, const QString &value, const QString &detail)
{
    // All three parts are inserted unescaped. Callers pass literals or numbers already formatted
    // by Html.
    return u"<div class=\"stat\"><div class=\"label\">%1</div><div class=\"value\">%2</div>"
           "<div class=\"detail\">%3</div></div>"_qs.arg(label, value, detail);
}

}  // namespace

QByteArray PanelPages::login(const QString &csrf, const QString &username,
                             const QList<Notice> &list)
{
    // The login page is standalone, with no header bar, because no admin is signed in yet. The
    // username is written back into its field escaped, so a failed attempt keeps what was typed;
    // the password field is always left empty.
    const QString body =
        u"<main class=\"login-card\" id=\"main\"><div class=\"brand big\">"_qs + logo +
        u"<div><strong>Zemvista</strong><small>Yönetim paneli</small></div></div>"
        "<h1>Yönetici girişi</h1><p class=\"muted\">Devam etmek için yönetici hesabınızla "
        "giriş yapın.</p>"_qs +
        notices(list) + u"<form method=\"post\" action=\"/admin/login\">"_qs + csrfField(csrf) +
        u"<div class=\"field\"><label for=\"username\">Kullanıcı adı</label>"
        "<input id=\"username\" name=\"username\" autocomplete=\"username\" required "
        "autofocus value=\"%1\"></div>"
        "<div class=\"field\"><label for=\"password\">Şifre</label>"
        "<input id=\"password\" name=\"password\" type=\"password\" "
        "autocomplete=\"current-password\" required></div>"
        "<button class=\"filled wide\" type=\"submit\">Giriş yap</button></form></main>"_qs.arg(
            escape(username));
    return document(u"Giriş"_qs, u"login"_qs, body);
}

QByteArray PanelPages::password(const Frame &frame, PasswordState state, int minLength,
                                const QString &rules, const QList<Notice> &list)
{
    QString content = u"<h1>Şifremi değiştir</h1>"_qs;
    // Initial and Temporary each put a fixed warning above the caller's notices. Any other state
    // shows no warning.
    if (state == PasswordState::Initial) {
        content +=
            u"<p class=\"notice warn\" role=\"alert\">Bu hesap hâlâ kurulumla gelen ilk "
            "şifreyi kullanıyor. Devam etmeden önce yeni bir şifre belirleyin.</p>"_qs;
    } else if (state == PasswordState::Temporary) {
        content +=
            u"<p class=\"notice warn\" role=\"alert\">Şifreniz bir yönetici tarafından "
            "sıfırlandı. Devam etmeden önce yeni bir şifre belirleyin.</p>"_qs;
    }
    content += notices(list);
    // The first arg() replaces both %1 markers with minLength, so the two new-password fields
    // carry the same browser-side minimum. The second arg() fills %2 with the escaped rules text
    // that the first field points to through aria-describedby.
    content +=
        u"<section class=\"card narrow\"><form method=\"post\" action=\"/admin/password\">"_qs +
        csrfField(frame.csrf) +
        u"<div class=\"field\"><label for=\"current\">Mevcut şifre</label>"
        "<input id=\"current\" name=\"current\" type=\"password\" "
        "autocomplete=\"current-password\" required></div>"
        "<div class=\"field\"><label for=\"new\">Yeni şifre</label>"
        "<input id=\"new\" name=\"new\" type=\"password\" autocomplete=\"new-password\" "
        "required minlength=\"%1\" aria-describedby=\"rules\"></div>"
        "<div class=\"field\"><label for=\"repeat\">Yeni şifre (tekrar)</label>"
        "<input id=\"repeat\" name=\"repeat\" type=\"password\" "
        "autocomplete=\"new-password\" required minlength=\"%1\"></div>"
        "<p class=\"muted small\" id=\"rules\">%2</p>"
        "<button class=\"filled\" type=\"submit\">Şifreyi değiştir</button>"
        "</form></section>"_qs.arg(minLength)
            .arg(escape(rules));
    return framed(frame, content);
}

QByteArray PanelPages::users(const Frame &frame, const QList<UserSummary> &list,
                             const QSet<qint64> &locked, qint64 currentUserId, int minLength,
                             const QString &rules, const NewUserForm &form,
                             const QList<Notice> &messages)
{
    QString content = u"<h1>Kullanıcılar</h1>"_qs + notices(messages);
    // The stack class and each cell's data-label let the narrow-screen rules hide the header row
    // and label every cell from data-label. The caption count is list.size().
    content +=
        u"<section class=\"card\"><table class=\"stack\"><caption>%1 kullanıcı</caption><thead><tr>"
        "<th scope=\"col\">Kullanıcı</th><th scope=\"col\">E-posta</th>"
        "<th scope=\"col\">Rol</th><th scope=\"col\">Durum</th>"
        "<th scope=\"col\">Açık oturum</th><th scope=\"col\">Son görülme</th>"
        "<th scope=\"col\">İşlemler</th></tr></thead><tbody>"_qs.arg(list.size());
    for (const UserSummary &summary : list) {
        const UserRecord &user = summary.user;
        const QString name = escape(user.username);
        // Every form in the row carries this pair of hidden fields: the CSRF token and the escaped
        // username, which names the account the posted action applies to.
        const QString hidden = csrfField(frame.csrf) +
                               u"<input type=\"hidden\" name=\"user\" value=\"%1\">"_qs.arg(name);
        // The helper builds a one-button form posting to /admin/users/<path>. The aria label names
        // the user, because the visible button labels repeat identically on every row.
        const auto action = [&](const QString &path, const QString &label, const QString &aria,
                                const char *cssClass) {
            return u"<form method=\"post\" action=\"/admin/users/%1\">%2<button class=\"%3\" "
                   "type=\"submit\" aria-label=\"%4\">%5</button></form>"_qs.arg(
                       path, hidden, QLatin1String(cssClass), aria, label);
        };
        QString actions;
        // The signed-in admin's own row gets no enable or disable button, so the panel offers no
        // way to disable oneself. For every other row, which button appears follows user.active.
        if (user.id != currentUserId) {
            actions += user.active
                           ? action(u"disable"_qs, u"Devre dışı bırak"_qs,
                                    u"%1 hesabını devre dışı bırak"_qs.arg(name), "text danger")
                           : action(u"enable"_qs, u"Etkinleştir"_qs,
                                    u"%1 hesabını etkinleştir"_qs.arg(name), "text");
        }
        // Unlock is offered only for ids found in locked. The same flag adds the lock note in the
        // status cell further down.
        const bool isLocked = locked.contains(user.id);
        if (isLocked) {
            actions += action(u"unlock"_qs, u"Kilidi aç"_qs,
                              u"%1 kullanıcısının giriş kilidini kaldır"_qs.arg(name), "text");
        }
        // Closing sessions is offered on every row, the admin's own included.
        actions += action(u"revoke"_qs, u"Oturumları kapat"_qs,
                          u"%1 kullanıcısının tüm oturumlarını kapat"_qs.arg(name), "text");
        // The id comes from the numeric user id, for example reset-7 and reset-7-repeat. Labels
        // therefore bind to the right inputs even with many rows on one page.
        const QString fieldId = u"reset-%1"_qs.arg(user.id);
        actions +=
            u"<details><summary>Şifre sıfırla</summary>"
            "<form method=\"post\" action=\"/admin/users/password\" class=\"inline\">"_qs +
            hidden +
            u"<label for=\"%1\">%2 için yeni şifre</label><input id=\"%1\" name=\"password\" "
            "type=\"password\" autocomplete=\"new-password\" required minlength=\"%3\">"
            "<label for=\"%1-repeat\">Yeni şifre (tekrar)</label><input id=\"%1-repeat\" "
            "name=\"repeat\" type=\"password\" autocomplete=\"new-password\" required "
            "minlength=\"%3\"><p class=\"muted small\">%4</p>"
            "<button class=\"tonal\" type=\"submit\">Kaydet</button></form></details>"_qs
                .arg(fieldId, name)
                .arg(minLength)
                .arg(user.id == currentUserId
                         ? escape(rules)
                         : escape(rules) + u" Kullanıcı ilk girişte yeni bir şifre belirler."_qs);
        // The role decides both the badge class, admin or user, which match .badge.admin and
        // .badge.user in the style sheet, and the badge text.
        const bool admin = user.role == Role::admin;
        // The first arg() call fills %1 through %9 in order. The second fills the lowest markers
        // still left, %10, %11 and %12. That is why the lock note, marker %12, lands in the status
        // cell after the badge even though its marker number is out of sequence.
        content +=
            u"<tr><td data-label=\"Kullanıcı\"><strong>%1</strong><div "
            "class=\"muted small\">%2</div>%3</td><td data-label=\"E-posta\">%4</td>"
            "<td data-label=\"Rol\"><span class=\"badge %5\">%6</span></td>"
            "<td data-label=\"Durum\"><span class=\"badge %7\">%8</span>%12</td>"
            "<td data-label=\"Açık oturum\">%9</td><td data-label=\"Son görülme\">%10</td>"
            "<td class=\"actions\" data-label=\"İşlemler\">%11</td></tr>"_qs
                .arg(name, escape(user.displayName),
                     user.passwordState == PasswordState::Initial
                         ? u"<div class=\"small warn-text\">İlk şifre değiştirilmedi</div>"_qs
                     : user.passwordState == PasswordState::Temporary
                         ? u"<div class=\"small warn-text\">Geçici şifre: ilk girişte "
                           "değiştirilecek</div>"_qs
                         : QString(),
                     user.email.isEmpty() ? u"—"_qs : escape(user.email),
                     admin ? u"admin"_qs : u"user"_qs, admin ? u"Yönetici"_qs : u"Kullanıcı"_qs,
                     user.active ? u"on"_qs : u"off"_qs,
                     user.active ? u"Etkin"_qs : u"Devre dışı"_qs,
                     Html::number(summary.openSessions))
                .arg(dateTime(summary.lastSeenAt), actions,
                     isLocked ? u"<div class=\"small warn-text\">Giriş kilitli</div>"_qs
                              : QString());
    }
    content += u"</tbody></table></section>"_qs;

    // The add-user fields are refilled from form, so a rejected submission keeps its input; the
    // password is never refilled. The user role is selected unless form.role is admin. The first
    // arg() fills %1 through %5, then minLength fills %6 and the escaped rules fill %7.
    content +=
        u"<section class=\"card narrow\" aria-labelledby=\"add-title\"><h2 id=\"add-title\">"
        "Kullanıcı ekle</h2><form method=\"post\" action=\"/admin/users/add\">"_qs +
        csrfField(frame.csrf) +
        u"<div class=\"grid2\"><div class=\"field\"><label for=\"add-username\">Kullanıcı adı"
        "</label><input id=\"add-username\" name=\"username\" required maxlength=\"64\" "
        "autocomplete=\"off\" value=\"%1\"></div>"
        "<div class=\"field\"><label for=\"add-display\">Ad soyad</label><input "
        "id=\"add-display\" name=\"displayName\" maxlength=\"200\" value=\"%2\"></div>"
        "<div class=\"field\"><label for=\"add-email\">E-posta</label><input id=\"add-email\" "
        "name=\"email\" type=\"email\" maxlength=\"200\" value=\"%3\"></div>"
        "<div class=\"field\"><label for=\"add-role\">Rol</label><select id=\"add-role\" "
        "name=\"role\"><option value=\"user\"%4>Kullanıcı</option><option value=\"admin\"%5>"
        "Yönetici</option></select></div>"
        "<div class=\"field\"><label for=\"add-password\">Şifre</label><input "
        "id=\"add-password\" name=\"password\" type=\"password\" autocomplete=\"new-password\" "
        "required minlength=\"%6\" aria-describedby=\"add-rules\"></div></div>"
        "<p class=\"muted small\" id=\"add-rules\">%7</p>"
        "<button class=\"filled\" type=\"submit\">Kullanıcı ekle</button></form></section>"_qs
            .arg(escape(form.username), escape(form.displayName), escape(form.email),
                 form.role == Role::admin ? QString() : u" selected"_qs,
                 form.role == Role::admin ? u" selected"_qs : QString())
            .arg(minLength)
            .arg(escape(rules));
    return framed(frame, content);
}

QByteArray PanelPages::usage(const Frame &frame, const UsageReport &report, int days,
                             qint64 firstDay)
{
    // days is the chosen period length and firstDay the period's first day, counted in days since
    // the Unix epoch.
    QString content = u"<h1>Kullanım</h1><nav class=\"periods\" aria-label=\"Dönem\">"_qs;
    // The period choices are fixed. The one equal to days is marked current, and a days value
    // outside these four marks none. arg(choice) fills both %1 markers: the query value and the
    // link text.
    for (const int choice : {7, 30, 90, 365}) {
        content += u"<a href=\"/admin/usage?days=%1\"%2>Son %1 gün</a>"_qs.arg(choice).arg(
            choice == days ? u" aria-current=\"page\""_qs : QString());
    }
    content += u"</nav>"_qs;
    // The day count is turned back into a calendar date by adding it to the epoch date.
    const QString since = QDate(1970, 1, 1).addDays(firstDay).toString(u"dd.MM.yyyy"_qs);
    content +=
        u"<p class=\"muted\">%1 tarihinden bu yana alınan olaylar. Tarayıcı modunda "
        "yapılan indirmeler sayılmaz: program onları sunucuya bildirmez.</p>"_qs.arg(since);

    content += u"<section class=\"stats\" aria-label=\"Özet\">"_qs;
    // Each success rate is the succeeded count over the total, formatted by Html::percent.
    content +=
        stat(u"Parsel sorgusu"_qs, Html::number(report.queries),
             u"Başarı oranı %1"_qs.arg(Html::percent(report.queriesSucceeded, report.queries)));
    content +=
        stat(u"Dosya indirme"_qs, Html::number(report.downloads),
             u"Başarı oranı %1"_qs.arg(Html::percent(report.downloadsSucceeded, report.downloads)));
    content += stat(u"DXF onarımı"_qs, Html::number(report.dxfRepairs),
                    u"%1 NaN değer, %2 koordinat düzeltildi"_qs.arg(
                        Html::number(report.nanFixed), Html::number(report.coordsTransformed)));
    content += stat(u"Günlük limit aşımı"_qs, Html::number(report.dailyLimitRefusals),
                    u"TKGM'nin günlük sorgu limiti retleri"_qs);
    content += stat(u"Etkin kullanıcı"_qs, Html::number(report.activeUsers),
                    u"Bu dönemde olay gönderen"_qs);
    content += u"</section>"_qs;

    content +=
        u"<section class=\"card\" aria-labelledby=\"chart-heading\"><h2 "
        "id=\"chart-heading\">Günlere göre</h2>"_qs;
    // With no daily rows there is neither chart nor table, only a short note.
    if (report.days.isEmpty()) {
        content += u"<p class=\"muted\">Bu dönemde olay yok.</p>"_qs;
    } else {
        // The chart receives the first day and the period length along with the rows. The same
        // rows are repeated as a table inside a details element for readers who cannot use the
        // graphic.
        content += u"<figure>"_qs + UsageChart::svg(report.days, firstDay, days) +
                   u"<figcaption class=\"legend\"><span class=\"key q\">Sorgu</span>"
                   "<span class=\"key d\">İndirme</span><span class=\"key fail\">Başarısız</span>"
                   "</figcaption></figure>"
                   "<details><summary>Tablo olarak göster</summary><table><thead><tr>"
                   "<th scope=\"col\">Gün</th><th scope=\"col\">Sorgu</th><th scope=\"col\">"
                   "Başarısız sorgu</th><th scope=\"col\">İndirme</th><th scope=\"col\">"
                   "Başarısız indirme</th></tr></thead><tbody>"_qs;
        for (const DailyUsage &day : report.days) {
            // Failed counts are derived rather than stored: a day with 12 queries of which 9
            // succeeded shows 3.
            content += u"<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>"_qs.arg(
                QDate(1970, 1, 1).addDays(day.day).toString(u"dd.MM.yyyy"_qs),
                Html::number(day.queries), Html::number(day.queries - day.queriesSucceeded),
                Html::number(day.downloads), Html::number(day.downloads - day.downloadsSucceeded));
        }
        content += u"</tbody></table></details>"_qs;
    }
    content += u"</section><div class=\"columns\">"_qs;

    content +=
        u"<section class=\"card\" aria-labelledby=\"errors-heading\"><h2 "
        "id=\"errors-heading\">En sık hatalar</h2>"_qs;
    if (report.errors.isEmpty()) {
        content += u"<p class=\"muted\">Bu dönemde hata bildirilmedi.</p>"_qs;
    } else {
        content +=
            u"<table><caption>Aynı türden hatalar bir arada sayılır: sayılar, parsel "
            "numaraları ve boyutlar # ile gösterilir.</caption><thead><tr><th scope=\"col\">"
            "Hata</th><th scope=\"col\" class=\"num\">Sayı</th></tr></thead><tbody>"_qs;
        for (const CountedText &error : report.errors) {
            // An error without text gets a muted placeholder, and the example line appears only
            // when an example exists. Both are escaped because they come from reported events.
            QString message =
                error.text ? escape(*error.text) : u"<span class=\"muted\">(ileti yok)</span>"_qs;
            if (error.example) {
                message +=
                    u"<div class=\"muted small\">Örnek: %1</div>"_qs.arg(escape(*error.example));
            }
            content += u"<tr><td class=\"message\">%1</td><td class=\"num\">%2</td></tr>"_qs.arg(
                message, Html::number(error.count));
        }
        content += u"</tbody></table>"_qs;
    }
    content +=
        u"</section><section class=\"card\" aria-labelledby=\"formats-heading\"><h2 "
        "id=\"formats-heading\">İndirilen biçimler</h2>"_qs;
    // Formats are shown upper-cased, so dxf appears as DXF; the counts of downloads and successes
    // sit side by side.
    if (report.formats.isEmpty()) {
        content += u"<p class=\"muted\">Bu dönemde indirme yok.</p>"_qs;
    } else {
        content +=
            u"<table><thead><tr><th scope=\"col\">Biçim</th><th scope=\"col\" "
            "class=\"num\">İndirme</th><th scope=\"col\" class=\"num\">Başarılı</th>"
            "</tr></thead><tbody>"_qs;
        for (const FormatUsage &format : report.formats) {
            content +=
                u"<tr><td>%1</td><td class=\"num\">%2</td><td class=\"num\">%3</td></tr>"_qs.arg(
                    escape(format.format.toUpper()), Html::number(format.count),
                    Html::number(format.succeeded));
        }
        content += u"</tbody></table>"_qs;
    }
    content += u"</section></div>"_qs;
    return framed(frame, content);
}

QByteArray PanelPages::confirmation(const Frame &frame, const QString &action,
                                    const QString &username)
{
    // The username is wrapped in typographic quotes and then escaped once, for the heading only.
    // The hidden user field below gets the bare username, escaped separately.
    const QString name = escape(u"“"_qs + username + u"”"_qs);
    // Only disable gets the disable wording and a red disable button. Any other action gets the
    // close-sessions wording. In both cases action becomes the posted path /admin/users/<action>.
    const bool disable = action == u"disable"_qs;
    const QString question = disable ? u"%1 devre dışı bırakılsın mı?"_qs.arg(name)
                                     : u"%1 kullanıcısının oturumları kapatılsın mı?"_qs.arg(name);
    const QString effect =
        disable ? u"Açık oturumları hemen kapanır ve yeniden etkinleştirilene kadar giriş "
                  "yapamaz. Kullanım kayıtları silinmez."_qs
                : u"Programdaki açık oturumları hemen kapanır; kullanıcı yeniden giriş "
                  "yapabilir."_qs;
    // Besides the CSRF token and the user, the form posts confirm=yes. The cancel link leads back
    // to the users list without posting.
    const QString content =
        u"<section class=\"card narrow confirm\" aria-labelledby=\"confirm-title\">"
        "<h1 id=\"confirm-title\">%1</h1><p>%2</p>"
        "<form method=\"post\" action=\"/admin/users/%3\" class=\"buttons\">"_qs.arg(
            question, effect, action) +
        csrfField(frame.csrf) +
        u"<input type=\"hidden\" name=\"user\" value=\"%1\">"
        "<input type=\"hidden\" name=\"confirm\" value=\"yes\">"
        "<button class=\"filled danger\" type=\"submit\">%2</button>"
        "<a class=\"button text\" href=\"/admin/users\">Vazgeç</a></form></section>"_qs.arg(
            escape(username), disable ? u"Devre dışı bırak"_qs : u"Oturumları kapat"_qs);
    return framed(frame, content);
}

QByteArray PanelPages::message(const QString &title, const QString &text)
{
    // Uses the login layout, a centred card with no header bar, so it can be shown with or without
    // a signed-in admin. Title and text are both escaped; document() escapes the title again
    // separately for the title element.
    return document(title, u"login"_qs,
                    u"<main class=\"login-card\" id=\"main\"><div class=\"brand big\">"_qs + logo +
                        u"<div><strong>Zemvista</strong><small>Yönetim paneli</small></div>"
                        "</div><h1>%1</h1><p>%2</p><p><a href=\"/admin\">Yönetim paneline dön"
                        "</a></p></main>"_qs.arg(escape(title), escape(text)));
}

namespace {

QString colourVariable(const char *name, QRgb colour)
{
    // Masking with 0xFFFFFF drops the alpha byte of the QRgb. The remainder is printed as six
    // lowercase hex digits padded with zeros, so 0xFF00A0FF becomes --name:#00a0ff;.
    return u"--%1:#%2;"_qs.arg(QLatin1String(name)).arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// The program's colour roles, and its gradient for filled controls with text, as CSS variables.
template <std::size_t N>
QString colourVariables(const Palette::Role (&roles)[N], bool dark)
{
    QString out;
    // N is deduced from the array, so every role in the given palette becomes one variable, named
    // after role.name.
    for (const Palette::Role &role : roles) out += colourVariable(role.name, role.argb);
    // The gradient is chosen for the scheme in use. Its three colours feed the variables that
    // button.wide uses for its background and text.
    const Contrast::Gradient gradient = Contrast::brandGradient(dark);
    out += colourVariable("gradientStart", gradient.start) +
           colourVariable("gradientEnd", gradient.end) + colourVariable("onGradient", gradient.ink);
    return out;
}

// The rules refer to colours only through variables, so both schemes share them. Below 720px the
// users table turns each row into a labelled block, and the chart keeps a 640px minimum width
// inside a scrolling figure. The figure is right-to-left with left-to-right children, so it opens
// scrolled to the chart's right end.
const char *const styleRules = R"css(
*{box-sizing:border-box}
html{font-family:Inter,"Noto Sans","DejaVu Sans",system-ui,sans-serif;font-size:15px;line-height:1.45}
body{margin:0;background:var(--background);color:var(--onBackground)}
a{color:var(--primary)}
.muted{color:var(--onSurfaceVariant)}
.small{font-size:13px}
header.bar{display:flex;align-items:center;gap:24px;flex-wrap:wrap;padding:10px 24px;background:var(--surfaceContainer);border-bottom:1px solid var(--outlineVariant)}
.brand{display:flex;align-items:center;gap:12px}
.brand strong{display:block;font-size:18px;font-weight:700}
.brand small{display:block;font-size:12px;color:var(--onSurfaceVariant)}
.brand.big strong{font-size:22px}
.logo-from{stop-color:var(--primary)}
.logo-to{stop-color:var(--secondary)}
header nav{display:flex;gap:4px;flex:1}
header nav a,.periods a{padding:8px 16px;border-radius:20px;color:var(--onSurfaceVariant);text-decoration:none;font-weight:600}
header nav a:hover,.periods a:hover{background:var(--surfaceContainerHighest)}
header nav a[aria-current=page],.periods a[aria-current=page]{background:var(--secondaryContainer);color:var(--onSecondaryContainer)}
form.signout{display:flex;align-items:center;gap:8px;margin-left:auto}
.who{color:var(--onSurfaceVariant);font-size:13px}
main{max-width:1160px;margin:0 auto;padding:24px}
h1{font-size:26px;font-weight:650;margin:8px 0 16px}
h2{font-size:18px;font-weight:650;margin:0 0 12px}
.card{background:var(--surfaceContainerLow);border:1px solid var(--outlineVariant);border-radius:16px;padding:20px 24px;margin-bottom:20px;overflow-x:auto}
.card.narrow{max-width:720px}
button{font:inherit;font-weight:600;border-radius:20px;padding:9px 20px;border:0;cursor:pointer}
button.filled{background:var(--primary);color:var(--onPrimary)}
button.filled:hover{filter:brightness(1.08)}
button.tonal{background:var(--secondaryContainer);color:var(--onSecondaryContainer)}
button.text{background:none;color:var(--primary);padding:6px 10px}
button.text:hover{background:var(--surfaceContainerHighest)}
button.danger{color:var(--error)}
button.filled.danger{background:var(--error);color:var(--onError)}
button.wide{width:100%;margin-top:8px;background:linear-gradient(90deg,var(--gradientStart),var(--gradientEnd));color:var(--onGradient)}
a.button{display:inline-block;font-weight:600;border-radius:20px;padding:9px 20px;text-decoration:none}
form.buttons{display:flex;flex-wrap:wrap;gap:12px;align-items:center;margin-top:20px}
section.confirm h1{font-size:22px}
:focus-visible{outline:3px solid var(--primary);outline-offset:2px}
label{display:block;font-size:13px;font-weight:600;color:var(--onSurfaceVariant);margin-bottom:4px}
input,select{font:inherit;width:100%;padding:10px 12px;border:1px solid var(--outline);border-radius:10px;background:var(--surface);color:var(--onSurface)}
.field{margin-bottom:14px}
.grid2{display:grid;grid-template-columns:repeat(auto-fit,minmax(240px,1fr));gap:0 16px}
table{border-collapse:collapse;width:100%}
caption{text-align:left;color:var(--onSurfaceVariant);font-size:13px;padding-bottom:8px}
th,td{text-align:left;padding:10px 8px;border-bottom:1px solid var(--outlineVariant);vertical-align:top}
th{font-size:13px;color:var(--onSurfaceVariant);font-weight:650}
td.num,th.num{text-align:right;font-variant-numeric:tabular-nums}
td.message{word-break:break-word}
td.actions form{display:inline}
td.actions details{margin-top:4px}
form.inline{display:flex;flex-wrap:wrap;gap:8px;align-items:end;margin-top:8px;max-width:360px}
form.inline label{flex-basis:100%;margin:0}
form.inline input{flex:1}
summary{cursor:pointer;color:var(--primary);font-weight:600;padding:4px 10px}
.badge{display:inline-block;padding:2px 10px;border-radius:12px;font-size:12px;font-weight:650;white-space:nowrap}
.badge.on{background:var(--primaryContainer);color:var(--onPrimaryContainer)}
.badge.off{background:var(--errorContainer);color:var(--onErrorContainer)}
.badge.admin{background:var(--tertiaryContainer);color:var(--onTertiaryContainer)}
.badge.user{background:var(--surfaceVariant);color:var(--onSurfaceVariant)}
.warn-text{color:var(--error)}
.notice{border-radius:12px;padding:12px 16px;margin:0 0 16px}
.notice.ok{background:var(--primaryContainer);color:var(--onPrimaryContainer)}
.notice.error{background:var(--errorContainer);color:var(--onErrorContainer)}
.notice.warn{background:var(--tertiaryContainer);color:var(--onTertiaryContainer)}
body.login{min-height:100vh;display:flex;align-items:center;justify-content:center;background:linear-gradient(135deg,var(--primaryContainer),var(--tertiaryContainer));padding:16px}
.login-card{width:100%;max-width:420px;background:var(--surfaceContainerLowest);border-radius:24px;padding:28px 32px;box-shadow:0 8px 32px rgba(0,0,0,.18)}
.periods{display:flex;gap:4px;flex-wrap:wrap;margin-bottom:8px}
.stats{display:grid;grid-template-columns:repeat(auto-fit,minmax(190px,1fr));gap:16px;margin:16px 0 20px}
.stat{background:var(--surfaceContainerLow);border:1px solid var(--outlineVariant);border-radius:16px;padding:16px 20px}
.stat .label{font-size:13px;font-weight:650;color:var(--onSurfaceVariant)}
.stat .value{font-size:30px;font-weight:750;color:var(--primary);font-variant-numeric:tabular-nums}
.stat .detail{font-size:13px;color:var(--onSurfaceVariant)}
.columns{display:grid;grid-template-columns:repeat(auto-fit,minmax(320px,1fr));gap:0 20px}
figure{margin:0}
svg.chart{width:100%;height:auto;display:block}
svg.chart .grid{stroke:var(--outlineVariant);stroke-width:1}
svg.chart .baseline{stroke:var(--outline);stroke-width:1}
svg.chart text{fill:var(--onSurfaceVariant);font-size:12px}
.bar-q{fill:var(--primary)}
.bar-d{fill:var(--secondary)}
.bar-fail{fill:var(--error)}
.legend{display:flex;gap:20px;justify-content:center;font-size:13px;color:var(--onSurfaceVariant);margin:8px 0}
.key::before{content:"";display:inline-block;width:12px;height:12px;border-radius:3px;margin-right:6px;vertical-align:-1px}
.key.q::before{background:var(--primary)}
.key.d::before{background:var(--secondary)}
.key.fail::before{background:var(--error)}
@media (max-width:720px){
header.bar{padding:8px 12px;gap:8px}
main{padding:16px 12px}
.card{padding:16px}
table.stack thead{display:none}
table.stack tr{display:block;border-bottom:1px solid var(--outlineVariant);padding:8px 0}
table.stack td{display:flex;gap:12px;border:0;padding:4px 0}
table.stack td::before{content:attr(data-label);flex:0 0 100px;font-size:13px;font-weight:650;color:var(--onSurfaceVariant)}
table.stack td.actions{flex-wrap:wrap}
figure{overflow-x:auto;direction:rtl}
figure>*{direction:ltr}
svg.chart{min-width:640px}
}
)css";

}  // namespace

QByteArray PanelPages::styleSheet()
{
    // Built once, on the first call, as a function-local static, and reused afterwards. The light
    // variables sit on :root and the dark ones override them inside the prefers-color-scheme:dark
    // query; the fixed rules follow both.
    static const QByteArray css =
        (u":root{color-scheme:light dark;"_qs + colourVariables(Palette::light, false) +
         u"}@media (prefers-color-scheme:dark){:root{"_qs + colourVariables(Palette::dark, true) +
         u"}}"_qs + QString::fromUtf8(styleRules))
            .toUtf8();
    return css;
}
