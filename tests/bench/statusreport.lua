-- wrk script: status reports of many live sessions, as a crowd of connected clients sends
-- them. Thread t reports for accounts bench<t*100> .. bench<t*100+99>, two sessions each (the
-- accounts allow two computers online), round after round with growing counters. The
-- requests are built once in init() so the load generator spends its time sending them.
local threadcounter = 0

function setup(thread)
  thread:set("tid", threadcounter)
  threadcounter = threadcounter + 1
end

function init(args)
  local sessions, rounds = 200, 50
  requests = {}
  for round = 1, rounds do
    for s = 0, sessions - 1 do
      local account = tid * 100 + s % 100
      local body = "serverip=127.0.0.21&userpeerip=127.0.0.1&clientip=10.8.0." .. (s % 250 + 2) ..
        "&uniqueid=2024030597345" .. string.format("%02d%06d", tid, s) ..
        "&username=bench" .. account ..
        "&xmitdata=" .. (round * 150000) .. "&recvdata=" .. (round * 900000) ..
        "&onlinetime=" .. (4000 + round * 10000)
      requests[#requests + 1] = wrk.format("POST", "/sysadmin/useradmin/statuscheckzel73.php",
        {["Content-Type"] = "application/x-www-form-urlencoded"}, body)
    end
  end
  n = 0
end

function request()
  n = n % #requests + 1
  return requests[n]
end
