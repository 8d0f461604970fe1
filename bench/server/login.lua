-- wrk: sign-ins with the right password (USERNAME, PASSWORD in the environment): each one
-- checks an Argon2id hash at full cost.
wrk.method = "POST"
wrk.path = "/api/auth/login"
wrk.headers["Content-Type"] = "application/json"
wrk.body = '{"username":"' .. os.getenv("USERNAME") .. '","password":"' .. os.getenv("PASSWORD") ..
           '","deviceId":"bench","deviceLabel":"bench"}'

local threads = {}
function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  refused = 0
end

function response(status, headers, body)
  if status ~= 200 then
    refused = refused + 1
  end
end

function done(summary, latency, requests)
  local total = 0
  for _, thread in ipairs(threads) do
    total = total + thread:get("refused")
  end
  io.write(string.format("not 200: %d\n", total))
end
