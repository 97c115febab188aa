set client_min_messages = warning;
-- Device tokens per application, and the task reminders a device has scheduled itself.
-- Safe to run again.

alter table public.push_tokens add column if not exists app text not null default 'planner';
alter table public.push_tokens add column if not exists device_name text;
alter table public.push_tokens add column if not exists last_seen_at timestamptz;
alter table public.push_tokens add column if not exists todo_reminders text;
alter table public.push_tokens drop constraint if exists push_tokens_user_id_token_key;
create unique index if not exists push_tokens_app_token on public.push_tokens (app, token);

alter table public.push_tokens drop constraint if exists push_tokens_todo_reminders;
alter table public.push_tokens add constraint push_tokens_todo_reminders
  check (todo_reminders is null or todo_reminders in ('local', 'push'));
alter table public.push_tokens drop constraint if exists push_tokens_sizes;
alter table public.push_tokens add constraint push_tokens_sizes
  check (length(token) between 1 and 512 and length(app) between 1 and 64 and length(platform) between 1 and 64
         and (device_name is null or length(device_name) <= 256));

-- Registers the caller's device token for the planner. A token that another account registered
-- stays theirs: the caller is refused rather than handed someone else's row.
create or replace function public.planner_register_push_token(p_platform text, p_token text,
                                                               p_device_name text default null,
                                                               p_todo_reminders text default 'local')
returns void language plpgsql security definer set search_path = public as $$
declare
  me uuid := auth.uid();
  kept uuid;
begin
  if me is null then
    raise exception 'not signed in' using errcode = '42501';
  end if;
  insert into public.push_tokens as p (user_id, platform, app, token, device_name, todo_reminders, last_seen_at)
  values (me, p_platform, 'planner', p_token, p_device_name, p_todo_reminders, now())
  on conflict (app, token) do update
     set platform = excluded.platform, device_name = excluded.device_name,
         todo_reminders = excluded.todo_reminders, last_seen_at = excluded.last_seen_at
   where p.user_id = excluded.user_id
  returning p.id into kept;
  if kept is null then
    raise exception 'push token belongs to another account' using errcode = '42501';
  end if;
end $$;

create table if not exists public.planner_local_reminders (
  push_token_id uuid not null references public.push_tokens(id) on delete cascade,
  todo_id uuid not null references public.planner_todos(id) on delete cascade,
  reminder_at timestamptz not null,
  acknowledged_at timestamptz not null default now(),
  primary key (push_token_id, todo_id)
);

alter table public.planner_local_reminders enable row level security;
drop policy if exists planner_local_reminders_own on public.planner_local_reminders;
create policy planner_local_reminders_own on public.planner_local_reminders for all to authenticated
  using (exists (select 1 from public.push_tokens p where p.id = push_token_id and p.user_id = auth.uid()))
  with check (exists (select 1 from public.push_tokens p where p.id = push_token_id and p.user_id = auth.uid())
              and exists (select 1 from public.planner_todos t where t.id = todo_id and t.user_id = auth.uid()));

-- Replaces the set of task reminders the caller's device has scheduled. Answers how many were
-- recorded, or null when the token is not one the caller registered for the planner. Items that
-- name no task of the caller are skipped. Runs as the caller.
create or replace function public.planner_ack_local_reminders(p_token text, p_items jsonb) returns integer
language plpgsql security invoker set search_path = public as $$
declare
  token_id uuid;
  recorded integer;
begin
  select p.id into token_id from public.push_tokens p
   where p.app = 'planner' and p.token = p_token and p.user_id = auth.uid();
  if not found then
    return null;
  end if;
  if jsonb_typeof(p_items) is distinct from 'array' then
    raise exception 'p_items must be an array' using errcode = '22023';
  end if;
  if jsonb_array_length(p_items) > 500 then
    raise exception 'at most 500 reminders at once' using errcode = '22023';
  end if;
  delete from public.planner_local_reminders where push_token_id = token_id;
  insert into public.planner_local_reminders (push_token_id, todo_id, reminder_at)
  select distinct on (t.id) token_id, t.id, (item ->> 'reminder_at')::timestamptz
    from jsonb_array_elements(p_items) item
    join public.planner_todos t
      on t.id = case when (item ->> 'todo_id') ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
                     then (item ->> 'todo_id')::uuid end
     and t.user_id = auth.uid()
   where jsonb_typeof(item -> 'reminder_at') = 'string'
   order by t.id;
  get diagnostics recorded = row_count;
  return recorded;
end $$;
