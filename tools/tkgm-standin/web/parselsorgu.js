// The stand-in's web parcel query: lists and parcel from the stand-in's API, downloads from
// the web application's own routes (they need the session cookie the page was served with).
(function () {
    'use strict';

    var API = '/megsiswebapi.v3.1/api/';
    var PROVINCES = '/app/modules/administrativeQuery/data/ilListe.json';
    var FORMATS = [
        {bicim: 'dxf', ad: 'DXF'}, {bicim: 'pdf', ad: 'PDF'}, {bicim: 'kml', ad: 'KML'},
        {bicim: 'geojson', ad: 'GeoJSON'}, {bicim: 'shape', ad: 'Shape'}
    ];

    var il = document.getElementById('il');
    var ilce = document.getElementById('ilce');
    var mahalle = document.getElementById('mahalle');
    var ada = document.getElementById('ada');
    var parsel = document.getElementById('parsel');
    var durum = document.getElementById('durum');
    var sonuc = document.getElementById('sonuc');
    var yol = document.getElementById('yol');
    var indirmeler = document.getElementById('indirmeler');
    var indirFormu = document.getElementById('indir-formu');
    var secili = null;

    function bildir(metin, hata) {
        durum.textContent = metin;
        durum.className = hata ? 'hata' : '';
    }

    function getJson(adres) {
        return fetch(adres, {headers: {'Accept': 'application/json'}}).then(function (yanit) {
            if (!yanit.ok) {
                return yanit.text().then(function (metin) {
                    throw new Error(yanit.status + ': ' + metin);
                });
            }
            return yanit.json();
        });
    }

    function doldur(secim, liste, ilkSatir) {
        secim.innerHTML = '';
        var bos = document.createElement('option');
        bos.value = '';
        bos.textContent = ilkSatir;
        secim.appendChild(bos);
        liste.features
            .map(function (f) { return {id: String(f.properties.id), ad: String(f.properties.text)}; })
            .sort(function (a, b) { return a.ad.localeCompare(b.ad, 'tr'); })
            .forEach(function (birim) {
                var satir = document.createElement('option');
                satir.value = birim.id;
                satir.textContent = birim.ad;
                secim.appendChild(satir);
            });
        secim.disabled = false;
    }

    function sifirla(secim, metin) {
        secim.innerHTML = '<option value="">' + metin + '</option>';
        secim.disabled = true;
    }

    getJson(PROVINCES).then(function (liste) {
        doldur(il, liste, 'Seçiniz…');
    }).catch(function (e) {
        bildir('İller yüklenemedi: ' + e.message, true);
    });

    il.addEventListener('change', function () {
        sifirla(ilce, 'Önce il seçin');
        sifirla(mahalle, 'Önce ilçe seçin');
        if (!il.value) {
            return;
        }
        getJson(API + 'idariYapi/ilceListe/' + il.value).then(function (liste) {
            doldur(ilce, liste, 'Seçiniz…');
        }).catch(function (e) {
            bildir('İlçeler yüklenemedi: ' + e.message, true);
        });
    });

    ilce.addEventListener('change', function () {
        sifirla(mahalle, 'Önce ilçe seçin');
        if (!ilce.value) {
            return;
        }
        getJson(API + 'idariYapi/mahalleListe/' + ilce.value).then(function (liste) {
            doldur(mahalle, liste, 'Seçiniz…');
        }).catch(function (e) {
            bildir('Mahalleler yüklenemedi: ' + e.message, true);
        });
    });

    document.getElementById('sorgu').addEventListener('submit', function (olay) {
        olay.preventDefault();
        bildir('Sorgulanıyor…');
        sonuc.hidden = true;
        var adres = API + 'parsel/' + encodeURIComponent(mahalle.value) + '/' +
            encodeURIComponent(ada.value.trim()) + '/' + encodeURIComponent(parsel.value.trim());
        getJson(adres).then(function (kayit) {
            goster(kayit.properties || {});
            bildir('');
        }).catch(function (e) {
            bildir('Parsel bulunamadı: ' + e.message, true);
        });
    });

    function goster(p) {
        secili = {mahalleId: String(p.mahalleId), ada: String(p.adaNo), parsel: String(p.parselNo)};
        document.getElementById('ozet').textContent =
            [p.ilAd, p.ilceAd, p.mahalleAd].filter(Boolean).join(' / ') + ' — ' + p.adaNo + ' Ada ' +
            p.parselNo + ' Parsel';
        var satirlar = [['Nitelik', p.nitelik], ['Alan', p.alan === undefined ? '' : p.alan + ' m²'],
                        ['Pafta', p.pafta], ['Durum', p.durum], ['Zemin', p.zeminKmdurum]];
        var dl = document.getElementById('nitelikler');
        dl.innerHTML = '';
        satirlar.forEach(function (satir) {
            if (satir[1] === null || satir[1] === undefined || String(satir[1]).trim() === '') {
                return;
            }
            var dt = document.createElement('dt');
            dt.textContent = satir[0];
            var dd = document.createElement('dd');
            dd.textContent = String(satir[1]);
            dl.appendChild(dt);
            dl.appendChild(dd);
        });
        sonuc.hidden = false;
        dugmeler();
    }

    function sorgu(bicim) {
        return 'mahalleId=' + encodeURIComponent(secili.mahalleId) + '&ada=' +
            encodeURIComponent(secili.ada) + '&parsel=' + encodeURIComponent(secili.parsel) +
            '&bicim=' + bicim;
    }

    function dosyaAdi(bicim) {
        var uzanti = bicim === 'shape' ? 'zip' : bicim;
        return 'TKGM_' + secili.mahalleId + '_' + secili.ada + '_' + secili.parsel + '.' + uzanti;
    }

    // The route chosen decides what the buttons are: plain links, or buttons whose script
    // starts the download.
    function dugmeler() {
        indirmeler.innerHTML = '';
        FORMATS.forEach(function (format) {
            var dugme;
            if (yol.value === 'baglanti') {
                dugme = document.createElement('a');
                dugme.className = 'btn';
                dugme.href = '/web/indir?' + sorgu(format.bicim);
                dugme.setAttribute('download', dosyaAdi(format.bicim));
            } else {
                dugme = document.createElement('button');
                dugme.type = 'button';
                dugme.addEventListener('click', function () {
                    indir(format.bicim);
                });
            }
            dugme.textContent = format.ad + ' İndir';
            dugme.dataset.bicim = format.bicim;
            indirmeler.appendChild(dugme);
        });
    }

    yol.addEventListener('change', dugmeler);

    function indir(bicim) {
        var adres = '/web/indir?' + sorgu(bicim);
        switch (yol.value) {
        case 'form':
            indirFormu.action = adres;
            indirFormu.innerHTML = '';
            [['mahalleId', secili.mahalleId], ['ada', secili.ada], ['parsel', secili.parsel],
             ['bicim', bicim]].forEach(function (alan) {
                var girdi = document.createElement('input');
                girdi.type = 'hidden';
                girdi.name = alan[0];
                girdi.value = alan[1];
                indirFormu.appendChild(girdi);
            });
            indirFormu.submit();
            break;
        case 'blob':
            fetch('/web/dosya', {
                method: 'POST',
                headers: {'Content-Type': 'application/json'},
                body: JSON.stringify({mahalleId: secili.mahalleId, ada: secili.ada,
                                      parsel: secili.parsel, bicim: bicim})
            }).then(function (yanit) {
                if (!yanit.ok) {
                    throw new Error(String(yanit.status));
                }
                return yanit.json();
            }).then(function (dosya) {
                var ikili = atob(dosya.veri);
                var baytlar = new Uint8Array(ikili.length);
                for (var i = 0; i < ikili.length; i++) {
                    baytlar[i] = ikili.charCodeAt(i);
                }
                var nesne = URL.createObjectURL(new Blob([baytlar], {type: dosya.tur}));
                var baglanti = document.createElement('a');
                baglanti.href = nesne;
                baglanti.download = dosya.ad;
                baglanti.click();
                setTimeout(function () { URL.revokeObjectURL(nesne); }, 10000);
            }).catch(function (e) {
                bildir('Dosya alınamadı: ' + e.message, true);
            });
            break;
        case 'pencere':
            window.open(adres, '_blank');
            break;
        case 'adres':
            location.href = adres;
            break;
        case 'global':
            try {
                // The land registry's own page calls a download function it never defines.
                /* global download */
                download(adres, dosyaAdi(bicim));
            } catch (e) {
                bildir('İndirme başlatılamadı: ' + e.message, true);
            }
            break;
        case 'cerceve':
            var cerceve = document.createElement('iframe');
            cerceve.hidden = true;
            cerceve.src = adres;
            document.body.appendChild(cerceve);
            break;
        }
    }
})();
