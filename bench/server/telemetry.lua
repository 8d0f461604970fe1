-- wrk: telemetry/query events with a valid access token (TOKEN in the environment).
-- Counts the answers that are not 202.
local token = os.getenv("TOKEN")
wrk.method = "POST"
wrk.path = "/api/telemetry/query"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = "Bearer " .. token
wrk.body = '{"queryType":"ada_parsel","mahalleId":123992,"ada":"1895","parsel":"12",' ..
           '"il":"Ankara","ilce":"Çankaya","mahalle":"Kızılay","success":true,' ..
           '"errorMessage":null,"durationMs":412,"deviceId":"0123456789abcdef0123456789abcdef"}'

local threads = {}
function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  refused = 0
end

function response(status, headers, body)
  if status ~= 202 then
    refused = refused + 1
  end
end

function done(summary, latency, requests)
  local total = 0
  for _, thread in ipairs(threads) do
    total = total + thread:get("refused")
  end
  io.write(string.format("not 202: %d\n", total))
end
