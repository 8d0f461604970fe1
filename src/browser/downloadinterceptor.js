// Zemvista's download interceptor. Runs in the page's own world at document start and again
// when the page has loaded; the first run installs the hooks, every later run does nothing.
// Each way a page can start a download is wrapped or replaced; the download is reported to
// the program's native handler "zemvistaDownload" instead of being left to the page.
(function () {
    'use strict';

    if (window.__zemvistaHooked) {
        return;
    }
    window.__zemvistaHooked = true;

    var TAG = '[Zemvista]';
    var ARM_MS = 4000;
    var DEFAULT_NAME = 'zemvista.dxf';
    var HANDLER = 'zemvistaDownload';
    var DOWNLOAD_EXTENSION = /\.(dxf|dwg|kml|kmz|geojson|shp|shx|dbf|zip)(\?|#|$)/;
    var DOWNLOAD_KEY = /[?&](format|type|cikti|bicim|output|outputformat)=dxf/;
    // A bare file name with an extension, of any type; addresses and media types have slashes.
    var SHIM_FILE_NAME = /^[^\\/:*?"<>|\r\n]+\.[A-Za-z0-9]{1,10}$/;
    // Names for in-memory data the page gives no name: by its media type, DXF when unknown.
    var TYPE_EXTENSIONS = {
        'text/csv': 'csv',
        'text/plain': 'txt',
        'application/pdf': 'pdf',
        'application/json': 'json',
        'application/geo+json': 'geojson',
        'application/vnd.google-earth.kml+xml': 'kml',
        'application/vnd.google-earth.kmz': 'kmz',
        'application/zip': 'zip',
        'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet': 'xlsx',
        'image/png': 'png',
        'image/jpeg': 'jpg'
    };
    // How long an answer to the page's own request that looks like a file is held after its
    // last byte, for the page to save it itself.
    var HOLD_MS = 1500;
    var FORMAT_WORDS = ['dxf', 'pdf', 'kml', 'geo json', 'geojson', 'shape'];
    var BUTTON_SELECTOR = 'button, input[type=submit], input[type=button], a, .btn, [role=button]';
    var DOWNLOAD_WORD = /(^|\s)i\u0307?ndir(\s|$)/;

    // The page's own functions as they were before any of its scripts ran.
    var log = console.log.bind(console);
    var warn = console.warn.bind(console);
    var fail = console.error.bind(console);
    var Reader = window.FileReader;
    var channelTransport = window.qt && window.qt.webChannelTransport;
    var Channel = window.QWebChannel;

    var armUntil = 0;
    var lastFormat = null;
    var blobMap = new Map();

    // The bridge to the program: a web channel whose object "zemvista" has one call taking a
    // handler's name and one argument. Reports made before the channel is up wait for it.
    var bridge = null;
    var waiting = [];

    function openBridge() {
        if (!Channel || !channelTransport) {
            return;
        }
        var channel = new Channel(channelTransport, function () {
            bridge = channel.objects.zemvista;
            var queued = waiting;
            waiting = [];
            queued.forEach(function (call) {
                bridge.callHandler(call[0], call[1]);
            });
        });

        // The channel's transport outlives the document: an answer to a call of the page
        // before it is dropped here instead of failing in this one.
        var handleResponse = channel.handleResponse;
        channel.handleResponse = function (message) {
            if (message && typeof channel.execCallbacks[message.id] === 'function') {
                handleResponse(message);
            }
        };
    }

    function callHandler(name, argument) {
        if (bridge) {
            bridge.callHandler(name, argument);
        } else if (Channel && channelTransport) {
            waiting.push([name, argument]);
        } else {
            throw new Error('the native bridge is not available');
        }
    }

    function abs(address) {
        try {
            return new URL(address, document.baseURI).href;
        } catch (e) {
            return address;
        }
    }

    function looksDownload(address) {
        if (!address) {
            return false;
        }
        var lower = String(address).toLowerCase();
        return DOWNLOAD_EXTENSION.test(lower) || DOWNLOAD_KEY.test(lower);
    }

    function isAttachmentResponse(disposition, contentType) {
        var d = (disposition || '').toLowerCase();
        var t = (contentType || '').toLowerCase();
        if (d.indexOf('attachment') >= 0) {
            return true;
        }
        if (d.indexOf('filename=') >= 0 && d.indexOf('inline') < 0) {
            return true;
        }
        return ['application/octet-stream', 'application/dxf', 'image/vnd.dxf', 'application/x-dxf',
                'application/zip'].some(function (type) {
            return t.indexOf(type) >= 0;
        });
    }

    function dxfModeActive() {
        if (lastFormat === 'dxf') {
            return true;
        }
        try {
            var radios = document.querySelectorAll('input[type=radio]');
            for (var i = 0; i < radios.length; i++) {
                var radio = radios[i];
                if (!radio.checked) {
                    continue;
                }
                if (String(radio.value).toLowerCase().indexOf('dxf') >= 0) {
                    return true;
                }
                if (radio.id) {
                    var labels = document.getElementsByTagName('label');
                    for (var j = 0; j < labels.length; j++) {
                        if (labels[j].getAttribute('for') === radio.id) {
                            if ((labels[j].textContent || '').toLowerCase().indexOf('dxf') >= 0) {
                                return true;
                            }
                            break;
                        }
                    }
                }
            }
        } catch (e) {
            return false;
        }
        return false;
    }

    function arm(ms) {
        armUntil = Date.now() + (ms === undefined ? ARM_MS : ms);
    }

    function armed() {
        return Date.now() < armUntil;
    }

    function disarm() {
        armUntil = 0;
    }

    function notify(request, label) {
        try {
            request.cookies = document.cookie;
            request.referer = location.href;
            log(TAG + ' intercept ' + (label || '?') + ': ' + request.method + ' ' + request.url);
            callHandler(HANDLER, request);
        } catch (e) {
            fail(TAG + ' handler error', e);
        }
    }

    function isDataAddress(address) {
        return /^data:/i.test(String(address));
    }

    function nameForType(type) {
        var bare = String(type || '').split(';')[0].trim().toLowerCase();
        var extension = TYPE_EXTENSIONS.hasOwnProperty(bare) ? TYPE_EXTENSIONS[bare] : null;
        return extension ? 'zemvista.' + extension : DEFAULT_NAME;
    }

    // Answers to the page's own requests that look like files. A page that asks for a file
    // itself usually saves the answer next, as in-memory data: that save is then the one
    // download, with the page's name, and the answer is dropped. An answer the page has not
    // saved within HOLD_MS of its last byte is reported as its request.
    var held = [];
    var recentSaves = [];

    function hold(request, label) {
        var entry = {request: request, label: label, size: null};
        held.push(entry);
        return entry;
    }

    function dropHeld(entry, reason) {
        var at = held.indexOf(entry);
        if (at < 0) {
            return false;
        }
        held.splice(at, 1);
        clearTimeout(entry.timer);
        log(TAG + ' ' + entry.label + ' ' + reason + ': ' + entry.request.method + ' ' +
            entry.request.url);
        return true;
    }

    // Of several candidates, the one of the same size, else the oldest.
    function pick(list, size) {
        for (var i = 0; i < list.length; i++) {
            if (size !== null && list[i].size === size) {
                return list[i];
            }
        }
        return list.length ? list[0] : null;
    }

    // The answer has arrived whole, `size` bytes (null when not known).
    function release(entry, size) {
        if (held.indexOf(entry) < 0) {
            return;
        }
        entry.size = size;
        var now = Date.now();
        recentSaves = recentSaves.filter(function (save) {
            return now - save.at < HOLD_MS;
        });
        var save = pick(recentSaves, size);
        if (save) {
            recentSaves.splice(recentSaves.indexOf(save), 1);
            dropHeld(entry, 'answer saved by the page');
            return;
        }
        entry.timer = setTimeout(function () {
            if (dropHeld(entry, 'answer not saved by the page, reported')) {
                notify(entry.request, entry.label);
            }
        }, HOLD_MS);
    }

    // The page saves in-memory data of `size` bytes: the answer it came from is no download
    // of its own.
    function pageSaved(size) {
        var entry = pick(held, size);
        if (entry) {
            dropHeld(entry, 'answer saved by the page');
        } else {
            recentSaves.push({size: size, at: Date.now()});
        }
    }

    // In-memory data the page saves, already a data address: never fetched.
    function notifyData(address, fileName, label) {
        var text = String(address);
        var comma = text.indexOf(',');
        var header = comma < 0 ? text : text.slice(0, comma);
        pageSaved(null);
        notify({url: abs(location.href), method: 'BLOB', body: text,
                fileName: fileName || nameForType(header.slice(5).split(';')[0])}, label);
    }

    // A download of an address; a data address is the file itself.
    function notifyAddress(address, fileName, label) {
        if (isDataAddress(address)) {
            notifyData(address, fileName, label);
        } else {
            notify({url: abs(address), method: 'GET', fileName: fileName}, label);
        }
    }

    // Reports in-memory data once it has been read as a data address.
    function notifyBlob(blob, fileName, label) {
        pageSaved(blob.size);
        var name = fileName || blob.name || nameForType(blob.type);
        var reader = new Reader();
        reader.onload = function () {
            notify({url: abs(location.href), method: 'BLOB', body: reader.result, fileName: name},
                   label);
        };
        reader.onerror = function () {
            fail(TAG + ' handler error', reader.error);
        };
        reader.readAsDataURL(blob);
    }

    function isElement(node) {
        return !!node && node.nodeType === 1;
    }

    function nearestLink(node) {
        while (isElement(node)) {
            if (node.tagName === 'A') {
                return node;
            }
            node = node.parentNode;
        }
        return null;
    }

    function downloadAttribute(link) {
        return link.hasAttribute('download') ? link.getAttribute('download') : null;
    }

    function isScriptAddress(address) {
        return String(address).toLowerCase().indexOf('javascript:') === 0;
    }

    function isBlobAddress(address) {
        return String(address).indexOf('blob:') === 0;
    }

    // An address a file could come from: not empty, not a page of the engine's own (about:),
    // not script and not in-memory data.
    function isFileAddress(address) {
        var text = String(address || '');
        return text !== '' && !/^(about|javascript|blob):/i.test(text);
    }

    // The decision of the replaced click and dispatch methods: null when the link is left to
    // the page, else whether it was taken because the window was armed.
    function linkHit(link) {
        var address = link.href;
        if (link.hasAttribute('download') || looksDownload(address)) {
            return {address: address, armed: false};
        }
        if (armed() && address && !isScriptAddress(address)) {
            return {address: address, armed: true};
        }
        return null;
    }

    // A link to in-memory data the page made is reported as that data: the program cannot
    // fetch an object address.
    function reportLink(link, hit, label) {
        var label_ = hit.armed ? label + '-armed' : label;
        if (isBlobAddress(hit.address) && blobMap.has(hit.address)) {
            notifyBlob(blobMap.get(hit.address), downloadAttribute(link), label_);
        } else {
            notifyAddress(hit.address, downloadAttribute(link), label_);
        }
        if (hit.armed) {
            disarm();
        }
    }

    function describeArguments(args) {
        return JSON.stringify(args.map(function (arg) {
            if (arg === null || arg === undefined || typeof arg === 'string') {
                return arg;
            }
            if (arg instanceof Blob) {
                return '[Blob ' + arg.size + 'B ' + arg.type + ']';
            }
            if (typeof FormData !== 'undefined' && arg instanceof FormData) {
                return '[FormData]';
            }
            if (typeof arg === 'object') {
                try {
                    var copy = {};
                    Object.keys(arg).forEach(function (key) {
                        copy[key] = arg[key];
                    });
                    JSON.stringify(copy);
                    return copy;
                } catch (e) {
                    return String(arg);
                }
            }
            return arg;
        }));
    }

    // The page's global download helpers, which the land registry's application calls
    // without ever defining them.
    function globalShim(name) {
        return function () {
            var args = Array.prototype.slice.call(arguments);
            log(TAG + ' global ' + name + '(): args=', describeArguments(args));
            var address = null;
            var fileName = null;
            var body = null;
            var method = 'GET';
            var blob = null;
            var data = null;
            args.forEach(function (arg) {
                if (arg instanceof Blob) {
                    blob = arg;
                } else if (typeof arg === 'string') {
                    if (isDataAddress(arg)) {
                        data = data === null ? arg : data;
                    } else if (address === null &&
                               (arg.indexOf('://') >= 0 || arg.charAt(0) === '/')) {
                        address = arg;
                    } else if (fileName === null && SHIM_FILE_NAME.test(arg)) {
                        fileName = arg;
                    }
                } else if (arg !== null && typeof arg === 'object') {
                    if (address === null && arg.url) {
                        address = String(arg.url);
                    }
                    if (fileName === null && arg.fileName) {
                        fileName = String(arg.fileName);
                    }
                    if (arg.method) {
                        method = arg.method;
                    }
                    if (arg.body) {
                        body = arg.body;
                    }
                }
            });
            if (blob) {
                notifyBlob(blob, fileName, 'global-' + name + '(blob)');
            } else if (data !== null) {
                notifyData(data, fileName, 'global-' + name + '(blob)');
            } else if (address) {
                notify({url: abs(address), method: method, body: body, fileName: fileName},
                       'global-' + name);
            } else {
                arm(ARM_MS);
                log(TAG + ' ' + name + ' called without URL → ARMED 4s');
            }
        };
    }

    openBridge();

    // Global function shims, only where the page has no function of that name.
    ['download', 'downloadFile', 'downloadBlob', 'saveAs', 'saveBlob', 'exportFile'].forEach(
        function (name) {
            if (typeof window[name] === 'function') {
                return;
            }
            window[name] = globalShim(name);
            log(TAG + ' global function shim: window.' + name + ' ✓');
        });

    // Format pick: the application draws its format choice with its own clickable elements,
    // so the last format clicked is remembered.
    document.addEventListener('click', function (event) {
        var node = event.target;
        for (var i = 0; i < 6 && isElement(node); i++, node = node.parentNode) {
            var text = (node.textContent || '').trim().toLowerCase();
            var counts = FORMAT_WORDS.indexOf(text) >= 0 ||
                (text.length < 20 && (text.indexOf('dxf') >= 0 || text.indexOf('pdf') >= 0));
            if (!counts) {
                continue;
            }
            if (text.indexOf('dxf') >= 0) {
                lastFormat = 'dxf';
            } else if (text.indexOf('pdf') >= 0) {
                lastFormat = 'pdf';
            } else if (text.indexOf('kml') >= 0) {
                lastFormat = 'kml';
            } else if (text.indexOf('geo') >= 0) {
                lastFormat = 'geojson';
            } else if (text.indexOf('shape') >= 0) {
                lastFormat = 'shape';
            }
            log(TAG + ' format-pick: ' + lastFormat);
            return;
        }
    }, true);

    window.__zemvistaLastFormat = function () {
        return lastFormat;
    };

    // Link clicks: download links, and within the arming window any real link.
    document.addEventListener('click', function (event) {
        var link = nearestLink(event.target);
        if (!link) {
            return;
        }
        var address = link.href || link.getAttribute('href');
        if (!address || isBlobAddress(address)) {
            return;
        }
        var isDownload = link.hasAttribute('download') || looksDownload(address);
        var armedHit = !isDownload && armed() && link.getAttribute('href') !== '#' &&
            !isScriptAddress(address);
        if (!isDownload && !armedHit) {
            return;
        }
        event.preventDefault();
        event.stopPropagation();
        event.stopImmediatePropagation();
        notifyAddress(address, downloadAttribute(link), armedHit ? 'a-click-armed' : 'a-click');
        if (armedHit) {
            disarm();
        }
    }, true);

    // Links clicked from script.
    try {
        var pageClick = HTMLElement.prototype.click;
        HTMLAnchorElement.prototype.click = function () {
            var hit = linkHit(this);
            if (!hit || (isBlobAddress(hit.address) && !blobMap.has(hit.address))) {
                return pageClick.apply(this, arguments);
            }
            log(TAG + ' a.click() prototype: href=' + hit.address + ' download=' +
                downloadAttribute(this));
            reportLink(this, hit, 'a.click()');
        };
        log(TAG + ' hook: anchor.click() ✓');
    } catch (e) {
        fail(TAG + ' hook: anchor.click() FAILED', e);
    }

    // Click events dispatched on links from script.
    try {
        var pageDispatch = EventTarget.prototype.dispatchEvent;
        HTMLElement.prototype.dispatchEvent = function (event) {
            try {
                if (this.tagName === 'A' && event && event.type === 'click') {
                    var hit = linkHit(this);
                    if (hit && !(isBlobAddress(hit.address) && !blobMap.has(hit.address))) {
                        log(TAG + ' a.dispatchEvent(click): href=' + hit.address);
                        reportLink(this, hit, 'a.dispatch');
                        return true;
                    }
                }
            } catch (e) {
                // The page's own dispatch goes ahead.
            }
            return pageDispatch.apply(this, arguments);
        };
        log(TAG + ' hook: a.dispatchEvent ✓');
    } catch (e) {
        fail(TAG + ' hook: a.dispatchEvent FAILED', e);
    }

    // Forms that post to a download address, carry a DXF field or are sent in DXF mode.
    function dxfFieldCounts(form) {
        var fields = form.querySelectorAll('input, select, textarea, button');
        for (var i = 0; i < fields.length; i++) {
            var field = fields[i];
            var value = field.value;
            if (!value || String(value).toLowerCase().indexOf('dxf') < 0) {
                continue;
            }
            var type = String(field.type || '').toLowerCase();
            if ((type === 'radio' || type === 'checkbox') && !field.checked) {
                continue;
            }
            return true;
        }
        return false;
    }

    function encodedFields(form, submitter) {
        try {
            var fields = new URLSearchParams(new FormData(form));
            if (submitter && submitter.name) {
                fields.append(submitter.name, submitter.value || '');
            }
            return fields.toString();
        } catch (e) {
            return '';
        }
    }

    function handleForm(form, event) {
        if (!(form instanceof HTMLFormElement)) {
            return false;
        }
        // Read as attributes: a field named "action" or "method" would hide the properties.
        var actionAttribute = form.getAttribute('action');
        var action = actionAttribute ? abs(actionAttribute) : abs(location.href);
        if (!looksDownload(action) && !dxfFieldCounts(form) && !dxfModeActive()) {
            return false;
        }
        if (event) {
            event.preventDefault();
            event.stopPropagation();
            event.stopImmediatePropagation();
        }
        var method = (form.getAttribute('method') || 'GET').toUpperCase();
        var body = encodedFields(form, event && event.submitter);
        var url = action;
        // A GET sends no body: its fields travel in the address's query, as a browser sends them.
        if (method === 'GET') {
            try {
                var target = new URL(action);
                target.search = body;
                url = target.href;
            } catch (e) {
                url = action;
            }
            body = null;
        }
        notify({url: url, method: method, body: body}, 'form-submit');
        return true;
    }

    document.addEventListener('submit', function (event) {
        handleForm(event.target, event);
    }, true);
    try {
        var pageSubmit = HTMLFormElement.prototype.submit;
        HTMLFormElement.prototype.submit = function () {
            if (handleForm(this, null)) {
                return;
            }
            return pageSubmit.apply(this, arguments);
        };
        log(TAG + ' hook: form.submit() ✓');
    } catch (e) {
        fail(TAG + ' hook: form.submit() FAILED', e);
    }

    // What a page gets instead of the window of a download it opened: enough of a window for
    // pages that set its title, poll its document or close it (jQuery's fileDownload does all
    // three) to go on as they would in a browser.
    function standInWindow() {
        var nothing = function () {};
        var stand = {
            closed: false,
            opener: window,
            document: {title: '', body: null, write: nothing, writeln: nothing, open: nothing,
                       close: nothing},
            location: {href: 'about:blank', assign: nothing, replace: nothing},
            focus: nothing,
            blur: nothing,
            postMessage: nothing,
            close: function () {
                stand.closed = true;
            }
        };
        return stand;
    }

    // New windows.
    var pageOpen = window.open;
    window.open = function (address) {
        var text = address === undefined || address === null ? '' : String(address);
        var wasArmed = armed();
        var label = wasArmed ? 'window.open-armed' : 'window.open';
        if (wasArmed && isBlobAddress(text) && blobMap.has(text)) {
            notifyBlob(blobMap.get(text), null, label);
        } else if (looksDownload(text) || isDataAddress(text) || (wasArmed && isFileAddress(text))) {
            notifyAddress(text, null, label);
        } else {
            return pageOpen.apply(window, arguments);
        }
        disarm();
        return standInWindow();
    };
    log(TAG + ' hook: window.open ✓');

    // Page-address changes. The engine makes the page address unforgeable, so these fail
    // there and its navigation policy catches such downloads instead.
    function locationHit(address) {
        var text = address === undefined || address === null ? '' : String(address);
        if (!looksDownload(text) && !armed()) {
            return null;
        }
        return {url: abs(text), armed: armed()};
    }

    function locationMethod(original, label) {
        return function (address) {
            var hit = locationHit(address);
            if (!hit) {
                return original.apply(location, arguments);
            }
            notifyAddress(hit.url, null, hit.armed ? label + '-armed' : label);
            disarm();
        };
    }

    try {
        var pageAssign = location.assign;
        var pageReplace = location.replace;
        var assign = locationMethod(pageAssign, 'location.assign');
        var replace = locationMethod(pageReplace, 'location.replace');
        location.assign = assign;
        location.replace = replace;
        if (location.assign !== assign || location.replace !== replace) {
            throw new TypeError('the page address methods cannot be replaced');
        }
        log(TAG + ' hook: location.assign/replace ✓');
    } catch (e) {
        fail(TAG + ' hook: location.assign/replace FAILED', e);
    }

    var hrefSetterInstalled = false;
    try {
        var prototype = Object.getPrototypeOf(location);
        var descriptor = Object.getOwnPropertyDescriptor(prototype, 'href');
        if (descriptor && descriptor.set && descriptor.configurable) {
            var pageSetter = descriptor.set;
            Object.defineProperty(prototype, 'href', {
                configurable: true,
                enumerable: descriptor.enumerable,
                get: descriptor.get,
                set: function (value) {
                    var hit = locationHit(value);
                    if (!hit) {
                        pageSetter.call(this, value);
                        return;
                    }
                    notifyAddress(hit.url, null,
                                  hit.armed ? 'location.href=-armed' : 'location.href=');
                    disarm();
                }
            });
            hrefSetterInstalled = true;
            log(TAG + ' hook: location.href setter ✓');
        } else {
            warn(TAG + ' hook: location.href setter — descriptor not configurable',
                 'desc=' + !!descriptor, 'set=' + !!(descriptor && descriptor.set),
                 'configurable=' + (descriptor ? descriptor.configurable : undefined));
        }
    } catch (e) {
        fail(TAG + ' hook: location.href setter FAILED', e);
    }
    if (!hrefSetterInstalled) {
        var own = Object.getOwnPropertyDescriptor(location, 'href');
        log(TAG + ' direct location.href descriptor:', JSON.stringify(own ? {
            configurable: own.configurable, enumerable: own.enumerable,
            get: typeof own.get, set: typeof own.set
        } : null));
    }

    // Requests whose answer is a file: the page still gets its answer, and the answer is held
    // until the page has had the chance to save it itself.
    function answerSize(response, entry) {
        var reader;
        try {
            // A copy, read to its end only to learn when and how long: the page's own body is
            // left alone.
            reader = response.clone().body.getReader();
        } catch (e) {
            release(entry, null);
            return;
        }
        var size = 0;
        var next = function () {
            reader.read().then(function (chunk) {
                if (chunk.done) {
                    release(entry, size);
                    return;
                }
                size += chunk.value.byteLength;
                next();
            }, function () {
                release(entry, null);
            });
        };
        next();
    }

    if (typeof window.fetch === 'function') {
        var pageFetch = window.fetch;
        window.fetch = function (input, options) {
            var answer = pageFetch.apply(this, arguments);
            answer.then(function (response) {
                try {
                    var address = typeof input === 'string' ? input :
                        (input instanceof URL ? input.href : input && input.url);
                    var method = (options && options.method) ||
                        (input && typeof input === 'object' && input.method) || 'GET';
                    var headers = response.headers;
                    if (isAttachmentResponse(headers.get('content-disposition'),
                                             headers.get('content-type')) ||
                        looksDownload(address)) {
                        answerSize(response, hold({
                            url: abs(address),
                            method: String(method).toUpperCase(),
                            body: options && typeof options.body === 'string' ? options.body : null
                        }, 'fetch'));
                    }
                } catch (e) {
                    // The page's request is none of the program's business then.
                }
            }, function () {});
            return answer;
        };
        log(TAG + ' hook: fetch ✓');
    }

    function xhrAnswerSize(request) {
        try {
            var answer = request.response;
            switch (request.responseType) {
            case 'blob':
                return answer ? answer.size : null;
            case 'arraybuffer':
                return answer ? answer.byteLength : null;
            case '':
            case 'text':
                return request.responseText.length;
            default:
                return null;
            }
        } catch (e) {
            return null;
        }
    }

    try {
        var requestPrototype = XMLHttpRequest.prototype;
        var pageXhrOpen = requestPrototype.open;
        var pageXhrSend = requestPrototype.send;
        requestPrototype.open = function (method, address) {
            this.__zemvistaMethod = method;
            this.__zemvistaUrl = address === undefined || address === null ? '' : String(address);
            return pageXhrOpen.apply(this, arguments);
        };
        requestPrototype.send = function (body) {
            var request = this;
            var sent = typeof body === 'string' ? body : null;
            request.addEventListener('load', function () {
                try {
                    if (isAttachmentResponse(request.getResponseHeader('content-disposition'),
                                             request.getResponseHeader('content-type')) ||
                        looksDownload(request.__zemvistaUrl)) {
                        release(hold({url: abs(request.__zemvistaUrl),
                                      method: String(request.__zemvistaMethod || 'GET').toUpperCase(),
                                      body: sent}, 'xhr'), xhrAnswerSize(request));
                    }
                } catch (e) {
                    // As for fetch.
                }
            });
            return pageXhrSend.apply(this, arguments);
        };
        log(TAG + ' hook: XHR ✓');
    } catch (e) {
        fail(TAG + ' hook: XHR FAILED', e);
    }

    // In-memory data: every object address the page makes for a Blob is remembered until it
    // is revoked, so that a link to it can be reported as the data itself.
    try {
        var pageCreate = URL.createObjectURL;
        var pageRevoke = URL.revokeObjectURL;
        URL.createObjectURL = function (object) {
            var address = pageCreate.apply(URL, arguments);
            if (object instanceof Blob) {
                blobMap.set(address, object);
            }
            return address;
        };
        URL.revokeObjectURL = function (address) {
            blobMap.delete(address);
            return pageRevoke.apply(URL, arguments);
        };
        document.addEventListener('click', function (event) {
            var link = nearestLink(event.target);
            if (!link) {
                return;
            }
            var address = link.href;
            if (!address || !isBlobAddress(address) || !blobMap.has(address)) {
                return;
            }
            event.preventDefault();
            event.stopPropagation();
            event.stopImmediatePropagation();
            notifyBlob(blobMap.get(address), downloadAttribute(link), 'blob');
        }, true);
    } catch (e) {
        // Without it object addresses are left to the page.
    }

    // Download buttons open the arming window: what the page does next is the download.
    document.addEventListener('click', function (event) {
        var node = event.target;
        var element = isElement(node) ? node : node && node.parentElement;
        var button = element && element.closest ? element.closest(BUTTON_SELECTOR) : null;
        if (!button) {
            return;
        }
        var text = (button.textContent || '').trim() || String(button.value || '');
        text = text.trim().toLowerCase();
        var isDownloadButton = text === 'indir' || text === 'i\u0307ndir' || text === 'download' ||
            DOWNLOAD_WORD.test(text) || text.indexOf('download') >= 0;
        if (!isDownloadButton) {
            return;
        }
        log(TAG + ' indir-btn click: text="' + text + '" dxfMode=' + dxfModeActive() +
            ' lastFormat=' + lastFormat);
        arm(ARM_MS);
        log(TAG + ' ARMED for 4s — sonraki nav indirme sayılacak');
    }, true);

    // Frames and download links the page inserts.
    var observing = false;

    function removeNode(node) {
        if (node.parentNode) {
            node.parentNode.removeChild(node);
        }
    }

    // A page of the site, not a file: what a page loads into a helper frame of its own.
    function isPageAddress(address) {
        try {
            return /\.html?$/i.test(new URL(address, document.baseURI).pathname);
        } catch (e) {
            return false;
        }
    }

    // Frames the page points at a file. Their file is the program's; the frame stays, on an
    // empty page (pages poll it for the outcome). Unless a service worker of the page answers
    // that address: such a file exists only inside the engine, so the frame loads it after all
    // and the engine saves it itself.
    var pageFrameSource = Object.getOwnPropertyDescriptor(HTMLIFrameElement.prototype, 'src');

    function setFrameSource(frame, source) {
        pageFrameSource.set.call(frame, source);
    }

    // The label of a frame source that is a download, else null.
    function frameHit(source) {
        var frameArmed = armed();
        if (!source || !(looksDownload(source) ||
                         (frameArmed && isFileAddress(source) && !isPageAddress(source)))) {
            return null;
        }
        if (frameArmed) {
            disarm();
        }
        return frameArmed ? 'iframe-insert-armed' : 'iframe-insert';
    }

    function takeFrame(frame, source, label) {
        var take = function () {
            setFrameSource(frame, 'about:blank');
            notifyAddress(source, null, label);
        };
        var workers = navigator.serviceWorker;
        if (!workers || typeof workers.getRegistration !== 'function' || isDataAddress(source)) {
            take();
            return;
        }
        workers.getRegistration(abs(source)).then(function (registration) {
            if (registration && registration.active) {
                log(TAG + ' frame left to its service worker: ' + source);
                setFrameSource(frame, source);
            } else {
                take();
            }
        }, take);
    }

    // A frame's request goes out as soon as it has a source and is in the document: the source
    // is caught as the page sets it, before the frame has it.
    try {
        Object.defineProperty(HTMLIFrameElement.prototype, 'src', {
            configurable: true,
            enumerable: pageFrameSource.enumerable,
            get: pageFrameSource.get,
            set: function (value) {
                var source = value === undefined || value === null ? '' : abs(String(value));
                var label = frameHit(source);
                if (label) {
                    takeFrame(this, source, label);
                } else {
                    setFrameSource(this, value);
                }
            }
        });
        var pageSetAttribute = Element.prototype.setAttribute;
        Element.prototype.setAttribute = function (name, value) {
            if (this instanceof HTMLIFrameElement && String(name).toLowerCase() === 'src') {
                this.src = value;
                return;
            }
            return pageSetAttribute.apply(this, arguments);
        };
        log(TAG + ' hook: iframe.src ✓');
    } catch (e) {
        fail(TAG + ' hook: iframe.src FAILED', e);
    }

    function onAdded(node) {
        if (!isElement(node)) {
            return;
        }
        if (node.tagName === 'IFRAME') {
            // One the page wrote as markup: it is loading already.
            var source = node.src || node.getAttribute('src');
            var label = frameHit(source);
            if (label) {
                setFrameSource(node, 'about:blank');
                takeFrame(node, source, label);
            }
        } else if (node.tagName === 'A') {
            var address = node.href || node.getAttribute('href');
            if (address && (looksDownload(address) || node.hasAttribute('download'))) {
                var linkArmed = armed();
                log(TAG + ' dyn-anchor: href=' + address + ' download=' + downloadAttribute(node) +
                    ' armed=' + linkArmed);
                // A link to in-memory data, or one the page named the file of, is reported
                // when the page clicks it.
                if (linkArmed && !isBlobAddress(address) && !node.hasAttribute('download')) {
                    notifyAddress(address, downloadAttribute(node), 'dyn-anchor-armed');
                    removeNode(node);
                    disarm();
                }
            }
        }
    }

    function startObserver() {
        if (observing) {
            return true;
        }
        var root = document.documentElement || document.body;
        if (!root) {
            return false;
        }
        try {
            new MutationObserver(function (records) {
                records.forEach(function (record) {
                    Array.prototype.forEach.call(record.addedNodes, onAdded);
                });
            }).observe(root, {childList: true, subtree: true});
            observing = true;
            log(TAG + ' hook: MutationObserver ✓ (root=' + root.tagName + ')');
            return true;
        } catch (e) {
            fail(TAG + ' hook: MutationObserver FAILED', e);
            return false;
        }
    }

    if (!startObserver()) {
        document.addEventListener('DOMContentLoaded', startObserver);
        if (document.readyState !== 'loading') {
            setTimeout(startObserver, 0);
        }
    }

    log(TAG + ' download interceptor v3 installed');
})();
