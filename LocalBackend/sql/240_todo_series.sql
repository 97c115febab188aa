set client_min_messages = warning;
-- Task repeat rules: checked where they are stored, and the series followed on completion.
-- Safe to run again.

-- A "yyyy-MM-dd" key naming a real day; immutable so that check constraints may call it.
create or replace function public.planner_is_day_key(key text) returns boolean
language plpgsql immutable as $$
declare
  parts text[];
begin
  if key is null or key !~ '^\d{4}-\d{2}-\d{2}$' then
    return false;
  end if;
  parts := string_to_array(key, '-');
  perform make_date(parts[1]::int, parts[2]::int, parts[3]::int);
  return true;
exception when others then
  return false;
end $$;

-- A JSON number without a fraction, within the bounds.
create or replace function public.planner_json_int_between(value jsonb, low numeric, high numeric) returns boolean
language sql immutable as $$
  select jsonb_typeof(value) = 'number'
     and (value #>> '{}')::numeric = trunc((value #>> '{}')::numeric)
     and (value #>> '{}')::numeric between low and high
$$;

-- Each check carries the name the application reads back to say which part of the rule is wrong.
alter table public.planner_todos drop constraint if exists recurrence_rule;
alter table public.planner_todos add constraint recurrence_rule check (
  recurrence is null or jsonb_typeof(recurrence) = 'null'
  or (jsonb_typeof(recurrence) = 'object' and coalesce(recurrence ->> 'freq', '') in ('daily', 'weekly', 'monthly')));

alter table public.planner_todos drop constraint if exists recurrence_interval;
alter table public.planner_todos add constraint recurrence_interval check (
  jsonb_typeof(recurrence) is distinct from 'object' or not (recurrence ? 'interval')
  or recurrence ->> 'freq' is null or recurrence ->> 'freq' not in ('daily', 'weekly', 'monthly')
  or public.planner_json_int_between(recurrence -> 'interval', 1,
       case recurrence ->> 'freq' when 'daily' then 365 when 'weekly' then 52 when 'monthly' then 24 else 0 end));

alter table public.planner_todos drop constraint if exists recurrence_weekdays;
alter table public.planner_todos add constraint recurrence_weekdays check (
  jsonb_typeof(recurrence) is distinct from 'object' or recurrence ->> 'freq' is distinct from 'weekly'
  or coalesce(jsonb_typeof(recurrence -> 'weekdays'), 'null') = 'null'
  or (jsonb_typeof(recurrence -> 'weekdays') = 'array' and jsonb_array_length(recurrence -> 'weekdays') between 1 and 7
      and not jsonb_path_exists(recurrence -> 'weekdays', '$[*] ? (@.type() != "number" || @ < 1 || @ > 7 || @ != @.floor())')));

alter table public.planner_todos drop constraint if exists recurrence_count;
alter table public.planner_todos add constraint recurrence_count check (
  jsonb_typeof(recurrence) is distinct from 'object' or coalesce(jsonb_typeof(recurrence -> 'count'), 'null') = 'null'
  or public.planner_json_int_between(recurrence -> 'count', 1, 1000));

alter table public.planner_todos drop constraint if exists recurrence_until;
alter table public.planner_todos add constraint recurrence_until check (
  jsonb_typeof(recurrence) is distinct from 'object' or coalesce(jsonb_typeof(recurrence -> 'until'), 'null') = 'null'
  or (jsonb_typeof(recurrence -> 'until') = 'string' and public.planner_is_day_key(recurrence ->> 'until')));

-- The day of the next occurrence after `after`, not before `today`, for the occurrence numbered
-- `idx` (1 for the first task of a series); null once the series has ended. The same rule as the
-- application's, so both agree on where a series goes.
create or replace function public.planner_next_occurrence(rule jsonb, after date, idx integer, today date)
returns date language plpgsql immutable as $$
declare
  freq text := rule ->> 'freq';
  step integer := greatest(coalesce(case when jsonb_typeof(rule -> 'interval') = 'number'
                                         then trunc((rule ->> 'interval')::numeric)::integer end, 1), 1);
  cnt integer := case when jsonb_typeof(rule -> 'count') = 'number' then trunc((rule ->> 'count')::numeric)::integer end;
  start date := greatest(after + 1, today);
  nxt date;
  days integer[];
  monday date;
  k integer;
  d date;
  target integer;
  diff integer;
  k0 integer;
  total integer;
  y integer;
  m integer;
  first_of_month date;
  month_length integer;
begin
  if cnt is not null and cnt <= idx then
    return null;
  end if;
  if freq = 'daily' then
    k := greatest(((start - after) + step - 1) / step, 1);
    nxt := after + k * step;
  elsif freq = 'weekly' then
    select array_agg(distinct (v #>> '{}')::numeric::integer) into days
      from jsonb_array_elements(case when jsonb_typeof(rule -> 'weekdays') = 'array' then rule -> 'weekdays' else '[]' end) v
     where jsonb_typeof(v) = 'number' and (v #>> '{}')::numeric between 1 and 7;
    if days is null then
      days := array[extract(isodow from after)::integer];
    end if;
    -- Weeks count from the Monday of the week of `after`; only every `step`-th week holds days.
    monday := start - (extract(isodow from start)::integer - 1);
    k := (monday - (after - (extract(isodow from after)::integer - 1))) / 7;
    monday := monday + ((step - k % step) % step) * 7;
    for week in 0..1 loop
      d := greatest(monday, start);
      while d <= monday + 6 loop
        if extract(isodow from d)::integer = any(days) then
          nxt := d;
          exit;
        end if;
        d := d + 1;
      end loop;
      exit when nxt is not null;
      monday := monday + step * 7;
    end loop;
  elsif freq = 'monthly' then
    target := coalesce(case when jsonb_typeof(rule -> 'month_day') = 'number'
                            then trunc((rule ->> 'month_day')::numeric)::integer end,
                       extract(day from after)::integer);
    diff := (extract(year from start)::integer - extract(year from after)::integer) * 12
            + extract(month from start)::integer - extract(month from after)::integer;
    k0 := greatest(diff / step - 1, 0);
    for i in 0..4 loop
      total := (k0 + i) * step + extract(month from after)::integer - 1;
      y := extract(year from after)::integer + total / 12;
      m := total % 12 + 1;
      first_of_month := make_date(y, m, 1);
      month_length := extract(day from (first_of_month + interval '1 month' - interval '1 day'))::integer;
      d := make_date(y, m, least(greatest(target, 1), month_length));
      if d >= start then
        nxt := d;
        exit;
      end if;
    end loop;
  end if;
  if nxt is null then
    return null;
  end if;
  if jsonb_typeof(rule -> 'until') = 'string' and to_char(nxt, 'YYYY-MM-DD') > (rule ->> 'until') then
    return null;
  end if;
  return nxt;
exception when others then
  -- A day beyond what dates can hold ends the series instead of failing the completion.
  return null;
end $$;

-- Completing an occurrence of a series makes the next one; reopening it takes back a next
-- occurrence that nobody has completed yet (a completed one is kept: it is the user's work).
-- Security definer because in a workspace the member who ticks the task need not own it, and the
-- next occurrence belongs to the same owner; the tick itself has already passed the row rules.
create or replace function public.planner_todos_follow_series() returns trigger
language plpgsql security definer set search_path = public as $$
declare
  tz text;
  today date;
  next_day date;
  shift integer;
  next_id uuid;
  next_done timestamptz;
begin
  if new.recurrence is null or jsonb_typeof(new.recurrence) <> 'object' then
    return new;
  end if;
  if old.completed_at is null and new.completed_at is not null and new.recurrence_next_id is null then
    tz := coalesce(new.recurrence ->> 'tz', 'UTC');
    begin
      today := (now() at time zone tz)::date;
    exception when others then
      today := (now() at time zone 'UTC')::date;
    end;
    next_day := public.planner_next_occurrence(new.recurrence, new.planned_for_date,
                                               coalesce(new.recurrence_index, 1), today);
    if next_day is null then
      return new;
    end if;
    shift := next_day - new.planned_for_date;
    insert into public.planner_todos (user_id, organization_id, title, description, planned_for_date, sort_order,
                                      due_date, reminder_at, priority, recurrence, recurrence_series_id,
                                      recurrence_index)
    values (new.user_id, new.organization_id, new.title, new.description, next_day,
            coalesce((select max(t.sort_order) + 1 from public.planner_todos t
                       where t.user_id = new.user_id and t.planned_for_date = next_day), 0),
            new.due_date + make_interval(days => shift), new.reminder_at + make_interval(days => shift),
            new.priority, new.recurrence, coalesce(new.recurrence_series_id, new.id),
            coalesce(new.recurrence_index, 1) + 1)
    returning id into next_id;
    new.recurrence_series_id := coalesce(new.recurrence_series_id, new.id);
    new.recurrence_index := coalesce(new.recurrence_index, 1);
    new.recurrence_next_id := next_id;
  elsif old.completed_at is not null and new.completed_at is null and new.recurrence_next_id is not null then
    select t.completed_at into next_done from public.planner_todos t where t.id = new.recurrence_next_id;
    if found and next_done is null then
      delete from public.planner_todos where id = new.recurrence_next_id;
      new.recurrence_next_id := null;
    elsif not found then
      new.recurrence_next_id := null;
    end if;
  end if;
  return new;
end $$;
drop trigger if exists planner_todos_follow_series on public.planner_todos;
create trigger planner_todos_follow_series before update of completed_at on public.planner_todos
  for each row execute function public.planner_todos_follow_series();
