// Chooses Ankara / Çankaya / Kızılay, types block 1895 and parcel 12, queries, picks the
// download route %1 and says so in the page's title.
(async function () {
    const until = (test) => new Promise((done) => {
        const timer = setInterval(() => { if (test()) { clearInterval(timer); done(); } }, 20);
    });
    const choose = async (id, value) => {
        const field = document.getElementById(id);
        await until(() => !field.disabled && [...field.options].some((o) => o.value === value));
        field.value = value;
        field.dispatchEvent(new Event('change'));
    };
    await choose('il', '6');
    await choose('ilce', '1231');
    await choose('mahalle', '123992');
    document.getElementById('ada').value = '1895';
    document.getElementById('parsel').value = '12';
    document.getElementById('sorgula').click();
    await until(() => !document.getElementById('sonuc').hidden);
    const route = document.getElementById('yol');
    route.value = '%1';
    route.dispatchEvent(new Event('change'));
    document.title = 'sorgulandı';
})();
